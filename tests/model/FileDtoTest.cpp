/*
 * Fixes the JSON that describes a file to a peer and the rules for reading it back. On writing,
 * the file's name decides the MIME type; on reading, the fileType text decides the type, so the
 * two need not agree with the field that was set. The codec tests compare exact bodies, then round
 * trips, then bodies that must be refused. The last two cover equality with hashing, and the name
 * helpers from which types and extensions come.
 */
#include <gtest/gtest.h>

#include "common/DecodeError.h"
#include "model/FileDto.h"
#include "model/WireRecords.h"

namespace calvane {

// Lets GoogleTest print the fields of a file; it is looked up in the namespace of FileDto.
void PrintTo(const FileDto& file, std::ostream* out) { *out << file.toString().toStdString(); }

namespace {

using namespace Qt::Literals::StringLiterals;

QJsonObject parse(const char* text) { return json::parseObject(QByteArray(text)); }

// The type is image whatever the name says, which lets tests show that the field is not what gets
// written.
FileDto file(const QString& name) { return FileDto{u"f1"_s, name, 10, FileType::image}; }

TEST(FileDtoCodec, LeavesAbsentMembersOutAndWritesTheMimeTypeOfTheName) {
  // QJsonObject keeps its keys sorted, so the body is alphabetical and can be compared as text.
  // The upper-case extension still gives image/png.
  EXPECT_EQ(encodeJsonBody(FileDtoCodec::toJson(file(u"shot.PNG"_s))),
            R"({"fileName":"shot.PNG","fileType":"image/png","id":"f1","size":10})");

  FileDto full = file(u"notes.txt"_s);
  full.fileType = FileType::image;  // the name decides what goes on the wire, not this field
  full.hash = u"h"_s;
  full.preview = u"hello"_s;
  full.timestamp = 1735689600123;
  full.fingerprint = u"fp"_s;
  full.alias = u"Peer"_s;
  EXPECT_EQ(encodeJsonBody(full.toJson()),
            R"({"alias":"Peer","fileName":"notes.txt","fileType":"text/plain","fingerprint":"fp","hash":"h",)"
            R"("id":"f1","preview":"hello","size":10,"timestamp":1735689600123})");
}

TEST(FileDtoCodec, ReadsTheTypeFromAMimeTypeOrAName) {
  struct Case {
    const char* fileType;
    FileType expected;
  };
  // Both a bare type name and a MIME type are understood, by exact case: "Image/png" is other. An
  // unfamiliar audio subtype still counts as audio, and unknown or empty text reads as other
  // without an error.
  const Case cases[] = {
      {"image", FileType::image},           {"image/png", FileType::image},
      {"Image/png", FileType::other},       {"video/mp4", FileType::video},
      {"audio/x-wav", FileType::audio},     {"application/pdf", FileType::pdf},
      {"text/plain", FileType::text},       {"application/vnd.android.package-archive", FileType::apk},
      {"application/octet-stream", FileType::other}, {"apk", FileType::apk},
      {"nonsense", FileType::other},        {"", FileType::other},
  };
  for (const Case& c : cases) {
    QJsonObject json = parse(R"({"id":"f","fileName":"a","size":1})");
    json.insert(u"fileType"_s, QString::fromLatin1(c.fileType));
    EXPECT_EQ(FileDto::fromJson(json).fileType, c.expected) << c.fileType;
  }
}

TEST(FileDtoCodec, RoundTripsByNameAndKeepsSixtyFourBitNumbers) {
  struct Case {
    const char* name;
    FileType readBack;
  };
  for (const Case& c : {Case{"a.PNG", FileType::image}, Case{"a.bin", FileType::other}, Case{"a.mp4", FileType::video}}) {
    FileDto sent = file(QString::fromLatin1(c.name));
    // 2^53 + 1 = 9007199254740993 is the first whole number a double cannot hold; passed through
    // one, it would come back as 9007199254740992.
    sent.size = (qint64{1} << 53) + 1;
    sent.timestamp = 4102444800000;
    const FileDto received = FileDto::fromJson(json::parseObject(encodeJsonBody(sent.toJson())));
    // All three were sent with the type image, yet "a.bin" comes back as other, because
    // application/octet-stream was written for it.
    EXPECT_EQ(received.fileType, c.readBack) << c.name;
    EXPECT_EQ(received.size, sent.size);
    EXPECT_EQ(received.timestamp, sent.timestamp);
  }
  EXPECT_EQ(encodeJsonBody(file(u"a.bin"_s).toJson()),
            R"({"fileName":"a.bin","fileType":"application/octet-stream","id":"f1","size":10})");
}

TEST(FileDtoCodec, NullOptionalMembersReadAsAbsent) {
  const FileDto dto = FileDto::fromJson(parse(
      R"({"id":"f","fileName":"a","size":1,"fileType":"image","hash":null,"preview":null,"timestamp":null,)"
      R"("fingerprint":null,"alias":null})"));
  // Null and absent are the same for optional members, unlike the required fileType, where null is
  // refused in the next test.
  EXPECT_EQ(dto.hash, std::nullopt);
  EXPECT_EQ(dto.timestamp, std::nullopt);
  EXPECT_EQ(dto.alias, std::nullopt);
}

TEST(FileDtoCodec, RejectsMissingRequiredMembersAndWrongTypes) {
  // Each body breaks one rule: a member is missing or has the wrong kind. 1.5 is not whole, and
  // 1e300 is whole but far beyond 64 bits. An unknown fileType text would be read as other, but
  // the number 7 is an error.
  const char* bodies[] = {
      R"({"fileName":"a","size":1,"fileType":"image"})",
      R"({"id":"f","size":1,"fileType":"image"})",
      R"({"id":"f","fileName":"a","fileType":"image"})",
      R"({"id":"f","fileName":"a","size":1})",
      R"({"id":"f","fileName":"a","size":1,"fileType":null})",
      R"({"id":"f","fileName":"a","size":"1","fileType":"image"})",
      R"({"id":"f","fileName":"a","size":1.5,"fileType":"image"})",
      R"({"id":"f","fileName":"a","size":1e300,"fileType":"image"})",
      R"({"id":"f","fileName":"a","size":1,"fileType":7})",
      R"({"id":"f","fileName":"a","size":1,"fileType":"image","timestamp":"1"})",
      R"({"id":"f","fileName":"a","size":1,"fileType":"image","hash":false})",
      R"({"id":"f","fileName":"a","size":1,"fileType":"image","alias":[]})",
  };
  for (const char* body : bodies) EXPECT_THROW(FileDto::fromJson(parse(body)), DecodeError) << body;
}

TEST(FileDto, EqualityIgnoresTimestampAndSender) {
  FileDto a = file(u"a.png"_s);
  FileDto b = a;
  b.timestamp = 5;
  b.fingerprint = u"fp"_s;
  b.alias = u"x"_s;
  EXPECT_EQ(a, b);
  // Equal files must hash equally, or hashed containers would miss an entry that == calls the
  // same. A field left out of equality therefore has to be left out of the hash too.
  EXPECT_EQ(qHash(a), qHash(b));
  b.preview = u"p"_s;
  EXPECT_NE(a, b);
}

TEST(FileType, ExtensionsAndKinds) {
  struct Case {
    const char* name;
    const char* extension;
    FileType type;
  };
  // The extension is what follows the last dot, in lower case: "a.b.tiff" gives "tiff". With no
  // dot, or nothing after it, it is empty and the type is other.
  const Case cases[] = {
      {"photo.JPEG", "jpeg", FileType::image}, {"a.b.tiff", "tiff", FileType::image},
      {"clip.MOV", "mov", FileType::video},    {"song.flac", "flac", FileType::audio},
      {"doc.pdf", "pdf", FileType::pdf},       {"readme.txt", "txt", FileType::text},
      {"app.apk", "apk", FileType::apk},       {"archive.zip", "zip", FileType::other},
      {"noextension", "", FileType::other},    {"trailingdot.", "", FileType::other},
      {"C:/Users/me/shot.png", "png", FileType::image},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileExtension(QString::fromLatin1(c.name)), QLatin1StringView(c.extension)) << c.name;
    EXPECT_EQ(fileTypeFromName(QString::fromLatin1(c.name)), c.type) << c.name;
  }
  EXPECT_EQ(mimeTypeOfName(u"a.jpg"_s), u"image/jpeg"_s);
  EXPECT_EQ(mimeTypeOfName(u"a"_s), u"application/octet-stream"_s);
  EXPECT_EQ(toString(FileType::pdf), u"FileType.pdf"_s);
  EXPECT_EQ(toString(SessionStatus::canceledByReceiver), u"SessionStatus.canceledByReceiver"_s);
  EXPECT_EQ(toString(FileStatus::queue), u"FileStatus.queue"_s);
}

}  // namespace
}  // namespace calvane
