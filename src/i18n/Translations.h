#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <variant>

#include "i18n/AppLocale.h"

namespace calvane {

// The forms one plural key defines in one language (CLDR category names).
struct PluralForms {
  std::optional<QString> zero;
  std::optional<QString> one;
  std::optional<QString> two;
  std::optional<QString> few;
  std::optional<QString> many;
  std::optional<QString> other;
  bool operator==(const PluralForms&) const = default;
};

// Chooses one text from a key's forms for the count n. Rules are stateless functions.
using PluralRule = QString (*)(qint64 n, const PluralForms& forms);

// The application's rule: zero for 0 and one for 1 when given, otherwise other; the count itself when
// no form can be chosen. two, few and many are never chosen.
QString pluralFallbackResolver(qint64 n, const PluralForms& forms);
// The built-in rule of English and German (and of any table that carries no rule of its own).
QString englishPluralRule(qint64 n, const PluralForms& forms);
PluralRule builtinPluralRule(AppLocale locale);

// A whole number as a text parameter: plain ASCII decimal, leading "-" when negative, no grouping.
QString integerText(qint64 n);

// Puts the named parameters into a template in one pass: each "{name}" whose name is given is replaced
// by its value, which is never looked at again; placeholders without a value stay as written.
QString fillPlaceholders(const QString& pattern, const QHash<QString, QString>& params);

// Raised when a language's table cannot be read or has the wrong form.
class TranslationLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TranslationMeta {
  AppLocale locale = AppLocale::en;
  PluralRule pluralRule = nullptr;  // none: the built-in rule of the table's language
  bool operator==(const TranslationMeta&) const = default;
};

// One key's definition in one language. The few plural keys hold their forms apart, so that every
// entry of a table is as small as a text.
using TranslationEntry = std::variant<QString, std::shared_ptr<const PluralForms>, QStringList>;

// The parsed texts of one language file (flat keys). Immutable once parsed; shared by every table of
// that language. A deferred unit reads its file at its first lookup, once, from whichever thread asks.
class TranslationUnit {
 public:
  TranslationUnit() = default;
  explicit TranslationUnit(QHash<QString, TranslationEntry> entries) : m_entries(std::move(entries)) {}
  // Throws TranslationLoadError on anything but the language file format. Keys that `keysOf` holds
  // as well share its copy of the key (every language names the same keys).
  static TranslationUnit parse(const QByteArray& json, const TranslationUnit* keysOf = nullptr);
  // `read` runs at the first lookup and must not throw: what it returns is the unit's texts for good.
  static std::shared_ptr<const TranslationUnit> deferred(std::function<TranslationUnit()> read);

  const TranslationEntry* find(const QString& key) const;
  qsizetype size() const { return entries().size(); }
  QStringList keys() const { return entries().keys(); }
  // Reads a deferred unit's file now (at once for any other unit).
  void load() const { entries(); }

 private:
  struct Pending {
    std::once_flag once;
    std::function<TranslationUnit()> read;
  };
  const QHash<QString, TranslationEntry>& entries() const;

  mutable QHash<QString, TranslationEntry> m_entries;
  std::unique_ptr<Pending> m_pending;
};

// Which section of the tree each key lives in ("root", "section06.sub2", "section09.sub1.part1", ...).
class SectionLayout {
 public:
  SectionLayout() = default;
  explicit SectionLayout(QHash<QString, QString> sectionOfKey) : m_sectionOfKey(std::move(sectionOfKey)) {}
  // Throws TranslationLoadError when the JSON is not an object of key -> valid section path.
  static SectionLayout parse(const QByteArray& json);
  static bool isValidPath(const QString& path);

  // "root" for keys the layout does not name.
  QString sectionOf(const QString& key) const;

 private:
  QHash<QString, QString> m_sectionOfKey;
};

class Translations;

// A group of keys inside a table. Created on the first read of one of its keys, then reused for the
// life of the table; nested sections are created the same way inside it.
class TranslationSection {
 public:
  TranslationSection(const Translations& root, QString path) : m_root(&root), m_path(std::move(path)) {}

  const QString& path() const { return m_path; }
  const Translations& root() const { return *m_root; }
  // The nested section `name` ("sub1", "part2"), created on first access.
  const TranslationSection& child(const QString& name) const;
  bool hasChild(const QString& name) const;
  int createdCount() const;  // this section and every nested one created so far

 private:
  const Translations* m_root;
  QString m_path;
  mutable std::map<QString, std::unique_ptr<TranslationSection>> m_children;
};

// One language's table: its own texts over the English ones. A key the language does not translate reads
// English; plural keys always use this table's rule, whichever language defined their forms.
// Immutable apart from its lazily created sections; tables are replaced, never changed.
class Translations {
 public:
  Translations(TranslationMeta meta, std::shared_ptr<const TranslationUnit> own,
               std::shared_ptr<const TranslationUnit> english, std::shared_ptr<const SectionLayout> layout);
  Translations(const Translations&) = delete;
  Translations& operator=(const Translations&) = delete;

  const TranslationMeta& meta() const { return m_meta; }
  AppLocale locale() const { return m_meta.locale; }
  // The rule plural keys read through this table use: the meta's rule, else the language's built-in.
  PluralRule effectivePluralRule() const;

  QString text(const QString& key, const QHash<QString, QString>& params = {}) const;
  QString plural(const QString& key, qint64 n, const QHash<QString, QString>& params = {}) const;
  QStringList list(const QString& key) const;

  // Whether this language defines the key itself (rather than inheriting English).
  bool translates(const QString& key) const;

  QString appName() const { return text(QStringLiteral("appName")); }
  QString languageName() const { return text(QStringLiteral("languageName")); }
  QStringList deviceTypeNames() const { return list(QStringLiteral("deviceTypeNames")); }

  // The section at `path` ("section03", "section09.sub1.part2"), created on first access.
  const TranslationSection& section(const QString& path) const;
  bool hasSection(const QString& path) const;
  int createdSectionCount() const;

 private:
  const TranslationEntry* lookup(const QString& key) const;

  TranslationMeta m_meta;
  std::shared_ptr<const TranslationUnit> m_own;
  std::shared_ptr<const TranslationUnit> m_english;
  std::shared_ptr<const SectionLayout> m_layout;
  mutable std::map<QString, std::unique_ptr<TranslationSection>> m_rootSections;
};

}  // namespace calvane
