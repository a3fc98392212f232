/*
 * Pins the arithmetic of the sending side: how many files go out at once, how large a chunk is for
 * a given file size, how small chunks are regrouped, and how a file on disk is read as a body of a
 * declared length. The four tests share nothing but the two size constants. Expected figures are
 * written out rather than computed, so a change of tuning has to be repeated in the tables.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "protocol/SendTransfer.h"

namespace calvane {
namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;

Device deviceOfType(DeviceType type) {
  Device d;
  d.deviceType = type;
  return d;
}

TEST(SendTransferTest, ProfileAndConcurrency) {
  const TransferProfile desktop = transferProfileFor(deviceOfType(DeviceType::windows), true);
  const TransferProfile phone = transferProfileFor(deviceOfType(DeviceType::ios), true);
  EXPECT_EQ(desktop, (TransferProfile{4, true}));
  // An unknown device type gets the desktop profile, while a false second argument gives even a
  // Windows device the phone profile.
  EXPECT_EQ(transferProfileFor(deviceOfType(DeviceType::unknown), true), desktop);
  EXPECT_EQ(phone, (TransferProfile{3, false}));
  EXPECT_EQ(transferProfileFor(deviceOfType(DeviceType::android), true), phone);
  EXPECT_EQ(transferProfileFor(deviceOfType(DeviceType::windows), false), phone);

  struct Case {
    TransferProfile profile;
    QList<qint64> sizes;
    int workers;
  };
  // Workers never exceed the number of files, so no files means 0. The profile's first number is
  // the usual ceiling. For the phone profile a file of 64 MiB or more lowers it to 2, and one byte
  // less keeps 3; the desktop profile stays at 4 even with a 100 MiB file.
  const Case cases[] = {
      {desktop, {}, 0},
      {desktop, {100 * kMiB}, 1},
      {desktop, {1, 1, 1, 1, 1}, 4},
      {phone, {1, 1, 1}, 3},
      {phone, {1, 100 * kMiB}, 2},
      {phone, {1, 1, 1, 64 * kMiB}, 2},
      {phone, {1, 1, 1, 64 * kMiB - 1}, 3},
      {desktop, {1, 1, 1, 100 * kMiB}, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(uploadConcurrency(c.profile, c.sizes), c.workers) << c.sizes.size();
}

TEST(SendTransferTest, ChunkSizesGrowWithTheFile) {
  struct Case {
    qint64 size;
    qint64 desktop;
    qint64 other;
  };
  // Sizes sit on both sides of the steps, which are inclusive. The desktop column moves at 1 MiB
  // and 20 MiB; the other column moves at 1 MiB and has reached 512 KiB by 10 MiB.
  const Case cases[] = {
      {0, 512 * kKiB, 128 * kKiB},          {kMiB - 1, 512 * kKiB, 128 * kKiB},
      {kMiB, kMiB, 256 * kKiB},             {5 * kMiB, kMiB, 256 * kKiB},
      {10 * kMiB, kMiB, 512 * kKiB},        {20 * kMiB - 1, kMiB, 512 * kKiB},
      {20 * kMiB, 1536 * kKiB, 512 * kKiB},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chunkSizeFor(c.size, true), c.desktop) << c.size;
    EXPECT_EQ(chunkSizeFor(c.size, false), c.other) << c.size;
  }
}

TEST(SendTransferTest, RechunkerGathersSmallChunksAndPassesLargeOnes) {
  Rechunker r(128 * kKiB);
  QList<qint64> out;
  auto take = [&](const QList<QByteArray>& chunks) {
    for (const auto& p : chunks) out << p.size();
  };
  for (int i = 0; i < 4; ++i) take(r.push(QByteArray(64 * kKiB, 'a')));
  // The four pushes before this one leave as two chunks of 128 KiB, so this one stays pending. The
  // 1 MiB push then forces it out as a short 64 KiB chunk first, which keeps the byte order, and
  // passes through whole. The last 10 bytes appear only on finish().
  take(r.push(QByteArray(64 * kKiB, 'b')));
  take(r.push(QByteArray(kMiB, 'c')));
  take(r.push(QByteArray(10, 'd')));
  take(r.finish());
  EXPECT_EQ(out, (QList<qint64>{128 * kKiB, 128 * kKiB, 64 * kKiB, kMiB, 10}));
}

TEST(SendTransferTest, FileBodyHasExactlyItsDeclaredSize) {
  QTemporaryDir dir;
  const QString path = dir.filePath("f.bin");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(300 * kKiB, 'x'));
  file.close();

  FileBody exact(path, 300 * kKiB, 128 * kKiB);
  QList<qint64> chunks;
  // An empty chunk marks the end of the body. 300 KiB in steps of 128 KiB leaves a last chunk of
  // 44 KiB.
  for (QByteArray p = exact.nextChunk(); !p.isEmpty(); p = exact.nextChunk()) chunks << p.size();
  EXPECT_EQ(chunks, (QList<qint64>{128 * kKiB, 128 * kKiB, 44 * kKiB}));

  // The file holds 300 KiB, so declaring 400 or 200 must both fail. The loops drain the body
  // because the mismatch may show only at a later chunk.
  FileBody longer(path, 400 * kKiB, 128 * kKiB);
  EXPECT_THROW({ while (!longer.nextChunk().isEmpty()) {} }, std::runtime_error);
  FileBody shorter(path, 200 * kKiB, 128 * kKiB);
  EXPECT_THROW({ while (!shorter.nextChunk().isEmpty()) {} }, std::runtime_error);
  // Construction stands outside the expectation: a missing file is reported by the first
  // nextChunk(), not by the constructor.
  FileBody missing(dir.filePath("none"), 1, 128 * kKiB);
  EXPECT_THROW(missing.nextChunk(), std::runtime_error);
}

}  // namespace
}  // namespace calvane
