/*
 * Checks that the proxy over the file list writes sizes and dates in the default locale and passes
 * names and types through from the source model. A file of known size and time and a subfolder are
 * listed by a QFileSystemModel, and the proxy's cells are read under three locales in turn. The
 * model fills in the background, so the test waits for the rows and the date before it compares.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include "platform/SaveFileDialog.h"

using namespace calvane;

namespace {

struct DefaultLocale {
  explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~DefaultLocale() { QLocale::setDefault(before); }
  // Initialised before the constructor's body runs, so it holds the old locale, not the new one.
  QLocale before = QLocale();
};

}  // namespace

// The file dialog's list speaks the toolkit's locale (the interface language), whatever the machine's.
TEST(FileDetailsInLocale, ShowSizesAndDatesInTheToolkitLocale) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QDateTime modified(QDate(2026, 3, 5), QTime(14, 7));
  QFile file(QDir(folder.path()).filePath(QStringLiteral("picture.png")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // 2048 bytes are exactly 2 KiB, shown with two decimals as 2.00.
  file.write(QByteArray(2048, 'x'));
  file.flush();  // or closing would write, and stamp the file with now
  ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
  file.close();
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));

  QFileSystemModel files;
  const QModelIndex root = files.setRootPath(folder.path());
  FileDetailsInLocale shown;
  shown.setSourceModel(&files);
  const QModelIndex shownRoot = shown.mapFromSource(root);
  ASSERT_TRUE(QTest::qWaitFor([&] { return files.rowCount(root) == 2; }, 5000));
  // Looks the row up by name on each read, so no order of the entries is assumed.
  const auto row = [&](const QString& name) {
    return shown.mapFromSource(files.index(QDir(folder.path()).filePath(name))).row();
  };
  const auto cell = [&](const QString& name, int column) {
    return shown.index(row(name), column, shownRoot).data().toString();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !cell(QStringLiteral("picture.png"), 3).isEmpty(); }, 5000));

  struct Case {
    QLocale locale;
    const char* size;
    const char* date;
  } cases[] = {
      {QLocale(QLocale::Arabic), "٢٫٠٠ KiB", "٥\u200F/٣\u200F/٢٠٢٦ ٢:٠٧ م"},
      {QLocale(QLocale::Japanese), "2.00 KiB", "2026/03/05 14:07"},
      {QLocale(QLocale::German), "2,00 KiB", "05.03.26 14:07"},
  };
  for (const Case& c : cases) {
    // The same proxy serves each locale without a reset, so the text has to be formatted when a
    // cell is read, not kept from earlier.
    const DefaultLocale toolkit(c.locale);
    const std::string name = c.locale.name().toStdString();
    EXPECT_EQ(cell(QStringLiteral("picture.png"), FileDetailsInLocale::sizeColumn), QString::fromUtf8(c.size))
        << name;
    EXPECT_EQ(cell(QStringLiteral("picture.png"), FileDetailsInLocale::dateColumn), QString::fromUtf8(c.date))
        << name;
    // A folder has no size; its name and type stay the list's own.
    EXPECT_EQ(cell(QStringLiteral("sub"), FileDetailsInLocale::sizeColumn), QString()) << name;
    EXPECT_EQ(cell(QStringLiteral("picture.png"), 0), QStringLiteral("picture.png")) << name;
    // Compared with the source model's own text, because the wording of a type is not fixed here.
    EXPECT_EQ(cell(QStringLiteral("sub"), 2),
              files.data(files.index(QDir(folder.path()).filePath(QStringLiteral("sub")), 2)).toString())
        << name;
  }
}
