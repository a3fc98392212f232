/*
 * Checks the JSON records that installations exchange, and the paths and URLs they are sent to.
 * Records are decoded from literal bodies, compared with records built by hand, then encoded and
 * decoded again; the hand-built side matters because a round trip alone would pass if both
 * directions shared a mistake. One table then feeds faulty bodies to the decoders, which must
 * answer with DecodeError. Optional members may be null or missing, but a value of the wrong type
 * is refused even there.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/DecodeError.h"
#include "protocol/ApiRoute.h"
#include "model/WireRecords.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

QJsonObject parse(const char* text) { return json::parseObject(QByteArray(text)); }

// Fills every optional member, so tests that need an absent or odd value change a parsed copy. The
// register and pair tests share it.
const char* kRegister =
    R"({"alias":"Peer","deviceModel":"Windows","deviceType":"windows","fingerprint":"fp","port":41283,)"
    R"("version":"S10","monitorCount":2})";

TEST(RegisterDto, RoundTripsAndWritesAbsentValuesAsNull) {
  const RegisterDto dto = RegisterDto::fromJson(parse(kRegister));
  // Pins each member to its place in the record before the round trip below relies on the decoder.
  EXPECT_EQ(dto, (RegisterDto{u"Peer"_s, u"Windows"_s, DeviceType::windows, u"fp"_s, 41283, u"S10"_s, 2}));
  EXPECT_EQ(RegisterDto::fromJson(dto.toJson()), dto);

  const RegisterDto bare{u"Peer"_s, std::nullopt, std::nullopt, u"fp"_s, std::nullopt, u"S10"_s, std::nullopt};
  // Absent values are written as null, not left out. The keys come out sorted because QJsonObject
  // orders them.
  EXPECT_EQ(encodeJsonBody(bare.toJson()),
            R"({"alias":"Peer","deviceModel":null,"deviceType":null,"fingerprint":"fp","monitorCount":null,)"
            R"("port":null,"version":"S10"})");
  EXPECT_EQ(RegisterDto::fromJson(bare.toJson()), bare);
}

TEST(RegisterDto, DeviceTypeTextThatIsNoNameReadsAsUnknownAndNullAsAbsent) {
  QJsonObject json = parse(kRegister);
  // An unfamiliar name must not make the whole record unreadable, so it decodes to unknown. That
  // differs from absent, and also from a number, which the table of faulty bodies expects to fail.
  json.insert(u"deviceType"_s, u"fridge"_s);
  EXPECT_EQ(RegisterDto::fromJson(json).deviceType, DeviceType::unknown);
  json.insert(u"deviceType"_s, QJsonValue());
  EXPECT_EQ(RegisterDto::fromJson(json).deviceType, std::nullopt);
  json.remove(u"deviceType"_s);
  EXPECT_EQ(RegisterDto::fromJson(json).deviceType, std::nullopt);
}

TEST(RegisterDto, TextForm) {
  // The text form names the enumerator with its type, DeviceType.windows, where the JSON has just
  // "windows".
  EXPECT_EQ(RegisterDto::fromJson(parse(kRegister)).toString(),
            u"RegisterDto(alias: Peer, deviceModel: Windows, deviceType: DeviceType.windows, fingerprint: fp, "
            "port: 41283, version: S10, monitorCount: 2)"_s);
}

TEST(CaptureDto, ModesOtherThanOneAreScreensAndNullMonitorIsMonitorZero) {
  // Mode 2 is neither 0 nor 1, which shows that window capture is tested as exactly 1 and not as
  // anything non-zero.
  const CaptureDto dto = CaptureDto::fromJson(
      parse(R"({"pairId":"p","captureId":"c","captureMode":2,"monitor":null,"includeCursor":null})"));
  EXPECT_FALSE(dto.isWindowCapture());
  EXPECT_EQ(dto.monitorIndex(), 0);
  EXPECT_EQ(dto.includeCursor, std::nullopt);
  // includeCursor is false here, not absent: the round trip must keep the two apart, as the null
  // above reads as nullopt.
  const CaptureDto window{u"p"_s, u"c"_s, 1, 3, false};
  EXPECT_TRUE(window.isWindowCapture());
  EXPECT_EQ(CaptureDto::fromJson(window.toJson()), window);
  EXPECT_EQ(window.toJson().size(), 5);
}

TEST(NotifyDto, RoundTrips) {
  const NotifyDto dto{u"p"_s, NotifyDto::kCaptureFailed, u"capture-1"_s};
  EXPECT_EQ(NotifyDto::fromJson(dto.toJson()), dto);
  // Only pairId and code are needed; a missing text is simply absent.
  EXPECT_EQ(NotifyDto::fromJson(parse(R"({"pairId":"p","code":-1})")).text, std::nullopt);
}

TEST(NotifyDto, CarriesAReasonOnlyWhenThereIsOne) {
  // Without a reason the body is the one every peer knows; with one, the member is extra.
  const NotifyDto plain{u"p"_s, NotifyDto::kCaptureFailed, u"capture-1"_s};
  // The key itself must be missing. This differs from the optional members of RegisterDto, which
  // are written as null.
  EXPECT_FALSE(plain.toJson().contains(u"reason"_s));
  const NotifyDto explained{u"p"_s, NotifyDto::kCaptureFailed, u"capture-1"_s, u"No screenshot portal"_s};
  EXPECT_EQ(explained.toJson().value(u"reason"_s).toString(), u"No screenshot portal"_s);
  EXPECT_EQ(NotifyDto::fromJson(explained.toJson()), explained);
  // A null reason from a peer is still accepted and reads the same as no reason at all.
  EXPECT_EQ(NotifyDto::fromJson(parse(R"({"pairId":"p","code":-1,"text":"c","reason":null})")).reason,
            std::nullopt);
}

TEST(PrepareUpload, RequestNestsFilesAndResponseMayAcceptNone) {
  // The size is 5 GiB (5 * 1024^3 = 5368709120), more than 32 bits can hold, so a decoder that
  // narrowed it would fail here.
  const PrepareUploadRequestDto request = PrepareUploadRequestDto::fromJson(parse(
      R"({"pairId":"p","files":{"f1":{"id":"f1","fileName":"a.png","size":5368709120,"fileType":"image/png"}}})"));
  ASSERT_EQ(request.files.size(), 1);
  EXPECT_EQ(request.files.value(u"f1"_s).size, 5368709120LL);
  // The MIME text "image/png" is reduced to the image type on reading.
  EXPECT_EQ(request.files.value(u"f1"_s).fileType, FileType::image);
  EXPECT_EQ(PrepareUploadRequestDto::fromJson(request.toJson()), request);

  // An empty files object is a valid answer meaning that no file was accepted; leaving the member
  // out of a request is an error.
  const auto none = PrepareUploadResponseDto::fromJson(parse(R"({"sessionId":"s","files":{}})"));
  EXPECT_TRUE(none.files.isEmpty());
  // The response maps each accepted file's id to its token.
  const PrepareUploadResponseDto some{u"s"_s, {{u"f1"_s, u"token"_s}}};
  EXPECT_EQ(PrepareUploadResponseDto::fromJson(some.toJson()), some);
  EXPECT_EQ(some.toString(), u"PrepareUploadResponseDto(sessionId: s, files: {f1: token})"_s);
}

TEST(PairDto, RoundTripsWithNestedInfo) {
  const PairDto dto{RegisterDto::fromJson(parse(kRegister)), u"0123456789abcdef0123456789abcdef"_s};
  EXPECT_EQ(PairDto::fromJson(dto.toJson()), dto);
  // Goes through the encoded bytes as well, where the line above passes the JSON object straight
  // back.
  EXPECT_EQ(decodeJsonBody<PairDto>(encodeJsonBody(dto.toJson())), dto);
}

// The std::function type lets decoders with different return types share one table; the lambdas
// drop the decoded record, since only the throw matters.
TEST(WireDecoders, RejectMissingRequiredMembersWrongTypesAndOutOfRangeNumbers) {
  using Decode = std::function<void(const QJsonObject&)>;
  const Decode registerDto = [](const QJsonObject& j) { RegisterDto::fromJson(j); };
  const Decode pair = [](const QJsonObject& j) { PairDto::fromJson(j); };
  const Decode capture = [](const QJsonObject& j) { CaptureDto::fromJson(j); };
  const Decode notify = [](const QJsonObject& j) { NotifyDto::fromJson(j); };
  const Decode request = [](const QJsonObject& j) { PrepareUploadRequestDto::fromJson(j); };
  const Decode response = [](const QJsonObject& j) { PrepareUploadResponseDto::fromJson(j); };
  struct Case {
    const char* name;
    Decode decode;
    const char* body;
  };
  // Each body breaks one rule, and its name says which. The port 4294967297 is 2^32 + 1, which
  // would wrap to a plausible 1 if it were cut to 32 bits without a check.
  const Case cases[] = {
      {"register without alias", registerDto, R"({"fingerprint":"f","version":"S10"})"},
      {"register without version", registerDto, R"({"alias":"a","fingerprint":"f"})"},
      {"register with null fingerprint", registerDto, R"({"alias":"a","fingerprint":null,"version":"S10"})"},
      {"register alias is a number", registerDto, R"({"alias":1,"fingerprint":"f","version":"S10"})"},
      {"register port is text", registerDto, R"({"alias":"a","fingerprint":"f","version":"S10","port":"1"})"},
      {"register port is a fraction", registerDto, R"({"alias":"a","fingerprint":"f","version":"S10","port":1.5})"},
      {"register port beyond 32 bits", registerDto,
       R"({"alias":"a","fingerprint":"f","version":"S10","port":4294967297})"},
      {"register device type is a number", registerDto,
       R"({"alias":"a","fingerprint":"f","version":"S10","deviceType":3})"},
      {"register monitor count is bool", registerDto,
       R"({"alias":"a","fingerprint":"f","version":"S10","monitorCount":true})"},
      {"pair without info", pair, R"({"pairId":"p"})"},
      {"pair info is text", pair, R"({"info":"x","pairId":"p"})"},
      {"pair with bad info", pair, R"({"info":{"alias":"a"},"pairId":"p"})"},
      {"pair without id", pair, R"({"info":{"alias":"a","fingerprint":"f","version":"S10"}})"},
      {"capture without mode", capture, R"({"pairId":"p","captureId":"c"})"},
      {"capture mode is text", capture, R"({"pairId":"p","captureId":"c","captureMode":"1"})"},
      {"capture cursor is a number", capture, R"({"pairId":"p","captureId":"c","captureMode":0,"includeCursor":1})"},
      {"capture monitor is a fraction", capture, R"({"pairId":"p","captureId":"c","captureMode":0,"monitor":0.5})"},
      {"notify without code", notify, R"({"pairId":"p"})"},
      {"notify text is an object", notify, R"({"pairId":"p","code":-1,"text":{}})"},
      {"request without files", request, R"({"pairId":"p"})"},
      {"request files is a list", request, R"({"pairId":"p","files":[]})"},
      {"request file is text", request, R"({"pairId":"p","files":{"f":"x"}})"},
      {"request file lacks size", request, R"({"pairId":"p","files":{"f":{"id":"f","fileName":"a","fileType":"x"}}})"},
      {"response without session", response, R"({"files":{}})"},
      {"response token is a number", response, R"({"sessionId":"s","files":{"f":1}})"},
  };
  // parse runs inside the checked expression too, so a body added to the table must be a
  // well-formed JSON object for the throw to come from the decoder under test.
  for (const Case& c : cases) EXPECT_THROW(c.decode(parse(c.body)), DecodeError) << c.name;
}

TEST(WireDecoders, BodiesThatAreNoJsonObjectFailToDecode) {
  // Covers empty input, valid JSON that is not an object ([], a string, null) and broken objects:
  // one cut off after the brace, one with a key but no value.
  for (const char* body : {"", "[]", "\"text\"", "{", "{\"alias\":}", "null"}) {
    EXPECT_THROW(decodeJsonBody<RegisterDto>(QByteArray(body)), DecodeError) << body;
  }
}

TEST(PairId, IsARandomCompactUuid) {
  const QString id = newPairId();
  // A UUID has 36 characters with its four dashes and 32 without them, which puts the version
  // digit 4 at index 12.
  EXPECT_EQ(id.size(), 32);
  EXPECT_EQ(id, id.toLower());
  EXPECT_EQ(id[12], QLatin1Char('4'));
  EXPECT_NE(id, newPairId());
}

TEST(ApiRoute, PathsNamesAndUrls) {
  // The order must follow kAllApiRoutes, because the loop pairs the two by index. A new route
  // needs its path here at the same position, or the loop reads past the end of this array.
  const char* paths[] = {"/tolmek/ostel/info",    "/tolmek/ostel/hello",      "/tolmek/ostel/pair",
                         "/tolmek/ostel/notify",  "/tolmek/ostel/capture",    "/tolmek/ostel/pre-upload",
                         "/tolmek/ostel/upload",  "/tolmek/ostel/show"};
  for (size_t i = 0; i < kAllApiRoutes.size(); ++i) EXPECT_EQ(apiRoutePath(kAllApiRoutes[i]), QLatin1StringView(paths[i]));
  // The printed name follows the enumerator, preUpload, while the path spells it pre-upload.
  EXPECT_EQ(toString(ApiRoute::preUpload), u"ApiRoute.preUpload"_s);
  // The URL is https with an explicit port, followed by the route's path.
  EXPECT_EQ(routeUrl(ApiRoute::show, u"127.0.0.1"_s, 41283), u"https://127.0.0.1:41283/tolmek/ostel/show"_s);
}

}  // namespace
}  // namespace calvane
