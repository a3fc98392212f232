/*
 * Turns language files into lookup tables and answers text, plural and list reads from them.
 * TranslationUnit::parse() checks the JSON and builds one hash per language, and a deferred unit
 * does so on first use. A Translations object joins a language's unit with the English one: its
 * reads pass through lookup(), which tries the own unit, then English. On the way lookup() creates
 * the section the layout gives the key, unless that is the root. Placeholders are filled after the
 * lookup, and for plural keys before the rule picks a form.
 */
#include "i18n/Translations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace calvane {

namespace {

const QString kRoot = QStringLiteral("root");
const QString kCount = QStringLiteral("n");

// Returns null for a name outside the six categories, which parse() turns into a load error.
std::optional<QString>* formSlot(PluralForms& forms, const QString& category) {
  if (category == u"zero") return &forms.zero;
  if (category == u"one") return &forms.one;
  if (category == u"two") return &forms.two;
  if (category == u"few") return &forms.few;
  if (category == u"many") return &forms.many;
  if (category == u"other") return &forms.other;
  return nullptr;
}

[[noreturn]] void fail(const QString& message) { throw TranslationLoadError(message.toStdString()); }

// An absent form stays absent, so the plural rule can still tell which forms the key defines.
std::optional<QString> fill(const std::optional<QString>& form, const QHash<QString, QString>& params) {
  if (!form) return std::nullopt;
  return fillPlaceholders(*form, params);
}

QJsonObject parseObject(const QByteArray& json, const QString& what) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) fail(QStringLiteral("Invalid %1: %2").arg(what, error.errorString()));
  if (!doc.isObject()) fail(what + QStringLiteral(" is not a JSON object"));
  return doc.object();
}

QString chosenOrCount(const std::optional<QString>& chosen, qint64 n) { return chosen ? *chosen : integerText(n); }

}  // namespace

// With only one = "1 file" defined, n = 1 gives "1 file", while n = 2 finds no other form and
// gives the bare "2".
QString pluralFallbackResolver(qint64 n, const PluralForms& forms) {
  if (n == 0) return chosenOrCount(forms.zero ? forms.zero : forms.other, n);
  if (n == 1) return chosenOrCount(forms.one ? forms.one : forms.other, n);
  return chosenOrCount(forms.other, n);
}

QString englishPluralRule(qint64 n, const PluralForms& forms) {
  if (n == 0 && forms.zero) return *forms.zero;
  if (n == 1 && forms.one) return *forms.one;
  return chosenOrCount(forms.other, n);
}

// Only English and German live on their built-in rule; the other languages receive the application's
// rule at start-up, so one simple rule serves every table that has none yet.
PluralRule builtinPluralRule(AppLocale) { return &englishPluralRule; }

QString integerText(qint64 n) { return QString::number(n); }

QString fillPlaceholders(const QString& pattern, const QHash<QString, QString>& params) {
  if (params.isEmpty() || !pattern.contains(u'{')) return pattern;
  QString out;
  out.reserve(pattern.size());
  qsizetype i = 0;
  while (i < pattern.size()) {
    const qsizetype open = pattern.indexOf(u'{', i);
    if (open < 0) {
      out += QStringView(pattern).mid(i);
      break;
    }
    out += QStringView(pattern).mid(i, open - i);
    const qsizetype close = pattern.indexOf(u'}', open + 1);
    const qsizetype nextOpen = pattern.indexOf(u'{', open + 1);
    // This brace opens no placeholder: it is never closed, or another one opens first. Only the
    // brace is copied and the scan resumes right behind it, so "{x {n}" with n = 3 becomes "{x 3".
    if (close < 0 || (nextOpen >= 0 && nextOpen < close)) {
      out += u'{';
      i = open + 1;
      continue;
    }
    const QString name = pattern.mid(open + 1, close - open - 1);
    const auto value = params.constFind(name);
    if (value != params.constEnd()) {
      out += *value;
    } else {
      out += QStringView(pattern).mid(open, close - open + 1);
    }
    i = close + 1;
  }
  return out;
}

// One bad entry rejects the whole file, since fail() throws before any unit is returned. An empty
// plural object is accepted: text() then answers with the key, and plural() under the built-in
// rule with the count.
TranslationUnit TranslationUnit::parse(const QByteArray& json, const TranslationUnit* keysOf) {
  QHash<QString, TranslationEntry> entries;
  const QJsonObject root = parseObject(json, QStringLiteral("language file"));
  entries.reserve(root.size());
  for (auto it = root.begin(); it != root.end(); ++it) {
    QString key = it.key();
    if (keysOf) {
      // Taking the other unit's QString makes both hashes share one string buffer. The member is
      // read directly, so this does not trigger the read of a deferred unit; one not read yet
      // simply shares nothing.
      if (const auto known = keysOf->m_entries.constFind(key); known != keysOf->m_entries.constEnd()) key = known.key();
    }
    const QJsonValue value = it.value();
    if (value.isString()) {
      entries.insert(key, value.toString());
    } else if (value.isObject()) {
      PluralForms forms;
      const QJsonObject obj = value.toObject();
      for (auto f = obj.begin(); f != obj.end(); ++f) {
        std::optional<QString>* slot = formSlot(forms, f.key());
        if (!slot) fail(QStringLiteral("Unknown plural category \"%1\" in key \"%2\"").arg(f.key(), key));
        if (!f.value().isString()) fail(QStringLiteral("Plural form of key \"%1\" is not a text").arg(key));
        *slot = f.value().toString();
      }
      entries.insert(key, std::make_shared<const PluralForms>(std::move(forms)));
    } else if (value.isArray()) {
      QStringList list;
      for (const QJsonValue& item : value.toArray()) {
        if (!item.isString()) fail(QStringLiteral("List key \"%1\" holds a value that is not a text").arg(key));
        list.append(item.toString());
      }
      entries.insert(key, list);
    } else {
      fail(QStringLiteral("Key \"%1\" is neither a text, a plural object nor a list").arg(key));
    }
  }
  return TranslationUnit(std::move(entries));
}

std::shared_ptr<const TranslationUnit> TranslationUnit::deferred(std::function<TranslationUnit()> read) {
  auto unit = std::make_shared<TranslationUnit>();
  unit->m_pending = std::make_unique<Pending>();
  unit->m_pending->read = std::move(read);
  return unit;
}

// Every access to a deferred unit has to come through here. Threads that arrive during the first
// read wait in call_once until m_entries is filled, and after that the hash no longer changes.
const QHash<QString, TranslationEntry>& TranslationUnit::entries() const {
  if (m_pending) {
    std::call_once(m_pending->once, [this] {
      m_entries = std::move(m_pending->read().m_entries);
      // Frees whatever the reader captured. m_pending itself stays, because later calls still test
      // it and its once flag.
      m_pending->read = nullptr;
    });
  }
  return m_entries;
}

// The pointer leads into the unit's hash, so it is good only as long as the unit lives.
const TranslationEntry* TranslationUnit::find(const QString& key) const {
  const auto& all = entries();
  const auto it = all.constFind(key);
  return it == all.constEnd() ? nullptr : &*it;
}

bool SectionLayout::isValidPath(const QString& path) {
  if (path == kRoot) return true;
  // The anchored pattern must match the whole path: section01 to section25, with nested parts only
  // under 03, 06 and 09. "section06.sub4" passes, "section06.sub5" and "section26" do not.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral(R"(section(0[1-9]|1[0-9]|2[0-5])|section03\.sub1|section06\.sub[1-4]|section09\.sub1(\.part[1-3])?)")));
  return pattern.match(path).hasMatch();
}

SectionLayout SectionLayout::parse(const QByteArray& json) {
  QHash<QString, QString> sections;
  const QJsonObject root = parseObject(json, QStringLiteral("section layout"));
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (!it.value().isString() || !isValidPath(it.value().toString()))
      fail(QStringLiteral("Key \"%1\" has no valid section").arg(it.key()));
    sections.insert(it.key(), it.value().toString());
  }
  return SectionLayout(std::move(sections));
}

QString SectionLayout::sectionOf(const QString& key) const { return m_sectionOfKey.value(key, kRoot); }

// Each child sits in its own allocation, so references handed out earlier stay valid when more
// children are added.
const TranslationSection& TranslationSection::child(const QString& name) const {
  auto& slot = m_children[name];
  if (!slot) slot = std::make_unique<TranslationSection>(*m_root, m_path + u'.' + name);
  return *slot;
}

bool TranslationSection::hasChild(const QString& name) const { return m_children.count(name) > 0; }

int TranslationSection::createdCount() const {
  int count = 1;
  for (const auto& [name, child] : m_children) count += child->createdCount();
  return count;
}

// After construction neither unit nor the layout is null. English is settled first because a
// missing own unit falls back to it; translates() then reports the English keys as the table's
// own.
Translations::Translations(TranslationMeta meta, std::shared_ptr<const TranslationUnit> own,
                           std::shared_ptr<const TranslationUnit> english, std::shared_ptr<const SectionLayout> layout)
    : m_meta(meta),
      m_own(std::move(own)),
      m_english(std::move(english)),
      m_layout(layout ? std::move(layout) : std::make_shared<const SectionLayout>()) {
  if (!m_english) m_english = std::make_shared<const TranslationUnit>();
  if (!m_own) m_own = m_english;
}

PluralRule Translations::effectivePluralRule() const {
  return m_meta.pluralRule ? m_meta.pluralRule : builtinPluralRule(m_meta.locale);
}

// "section09.sub1.part2" creates or reuses section09 in the table, sub1 inside it and part2 inside
// that. On a fresh table createdSectionCount() is then 3.
const TranslationSection& Translations::section(const QString& path) const {
  const QStringList names = path.split(u'.');
  auto& slot = m_rootSections[names.first()];
  if (!slot) slot = std::make_unique<TranslationSection>(*this, names.first());
  const TranslationSection* current = slot.get();
  for (qsizetype i = 1; i < names.size(); ++i) current = &current->child(names[i]);
  return *current;
}

bool Translations::hasSection(const QString& path) const {
  const QStringList names = path.split(u'.');
  const auto it = m_rootSections.find(names.first());
  if (it == m_rootSections.end()) return false;
  const TranslationSection* current = it->second.get();
  for (qsizetype i = 1; i < names.size(); ++i) {
    // child() would create a missing section, so hasChild() has to be asked first to keep this a
    // pure query.
    if (!current->hasChild(names[i])) return false;
    current = &current->child(names[i]);
  }
  return true;
}

int Translations::createdSectionCount() const {
  int count = 0;
  for (const auto& [name, section] : m_rootSections) count += section->createdCount();
  return count;
}

const TranslationEntry* Translations::lookup(const QString& key) const {
  const QString path = m_layout->sectionOf(key);
  // Called only for its effect of creating the section. This happens even when neither unit
  // defines the key, as long as the layout names it.
  if (path != kRoot) section(path);
  if (const TranslationEntry* own = m_own->find(key)) return own;
  return m_english->find(key);
}

bool Translations::translates(const QString& key) const { return m_own->find(key) != nullptr; }

// A missing key or a list reads as the key itself. A plural key read without a count gives its
// other form, or the key when it has none.
QString Translations::text(const QString& key, const QHash<QString, QString>& params) const {
  const TranslationEntry* entry = lookup(key);
  if (!entry) return key;
  if (const auto* text = std::get_if<QString>(entry)) return fillPlaceholders(*text, params);
  if (const auto* forms = std::get_if<std::shared_ptr<const PluralForms>>(entry)) {
    return fillPlaceholders((*forms)->other.value_or(key), params);
  }
  return key;
}

QString Translations::plural(const QString& key, qint64 n, const QHash<QString, QString>& params) const {
  QHash<QString, QString> withCount = params;
  // Replaces a parameter "n" passed by the caller, so the number shown always agrees with the one
  // the rule sees.
  withCount.insert(kCount, integerText(n));
  const TranslationEntry* entry = lookup(key);
  if (!entry) return key;
  if (const auto* boxed = std::get_if<std::shared_ptr<const PluralForms>>(entry)) {
    const PluralForms* forms = boxed->get();
    // The forms are filled before the rule runs, so a rule returns finished text and needs no
    // parameters. With one = "{n} file" and other = "{n} files", n = 2 hands the English rule "2
    // file" and "2 files", and it picks the second. The initializers follow the member order of
    // PluralForms.
    const PluralForms filled{fill(forms->zero, withCount), fill(forms->one, withCount), fill(forms->two, withCount),
                             fill(forms->few, withCount),  fill(forms->many, withCount), fill(forms->other, withCount)};
    return effectivePluralRule()(n, filled);
  }
  if (const auto* text = std::get_if<QString>(entry)) return fillPlaceholders(*text, withCount);
  return key;
}

// A missing key and a key of another kind both give an empty list, not the key as text() does.
QStringList Translations::list(const QString& key) const {
  const TranslationEntry* entry = lookup(key);
  if (!entry) return {};
  if (const auto* list = std::get_if<QStringList>(entry)) return *list;
  return {};
}

}  // namespace calvane
