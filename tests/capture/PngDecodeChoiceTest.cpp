#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "capture/PngDecodeChoice.h"

namespace calvane {
namespace {

using Decoder = PngDecodeChoice::Decoder;

constexpr qint64 kScreen = 1920 * 1080;

// Decodes that take as long per pixel as `cost` says for the way chosen, one after another, as the
// picture cache times them; the ways chosen, in order.
std::vector<Decoder> run(PngDecodeChoice& choice, int decodes, double bandedCost, double plainCost) {
  std::vector<Decoder> chosen;
  for (int i = 0; i < decodes; ++i) {
    const Decoder decoder = choice.choose();
    const double cost = decoder == Decoder::Banded ? bandedCost : plainCost;
    choice.record(decoder, static_cast<qint64>(cost * kScreen), kScreen);
    chosen.push_back(decoder);
  }
  return chosen;
}

int count(const std::vector<Decoder>& chosen, Decoder decoder, size_t from = 0) {
  int n = 0;
  for (size_t i = from; i < chosen.size(); ++i) n += chosen[i] == decoder;
  return n;
}

TEST(PngDecodeChoice, TriesEachThenKeepsToTheFasterOneAndRetriesTheOtherEverySixteenth) {
  struct Case {
    double banded, plain;
    Decoder faster;
  };
  // An idle machine (the bands a few times quicker) and a loaded one (the bands wait for busy cores).
  for (const Case& c : {Case{1.5, 17.0, Decoder::Banded}, Case{60.0, 17.0, Decoder::Plain}}) {
    PngDecodeChoice choice([] { return true; });
    const std::vector<Decoder> chosen = run(choice, 2 + 64, c.banded, c.plain);
    EXPECT_EQ(chosen[0], Decoder::Banded);
    EXPECT_EQ(chosen[1], Decoder::Plain);
    const Decoder slower = c.faster == Decoder::Banded ? Decoder::Plain : Decoder::Banded;
    std::vector<size_t> retries;
    for (size_t i = 2; i < chosen.size(); ++i)
      if (chosen[i] == slower) retries.push_back(i);
    ASSERT_EQ(retries.size(), 4u) << "banded " << c.banded;
    for (size_t i = 1; i < retries.size(); ++i) EXPECT_EQ(retries[i] - retries[i - 1], PngDecodeChoice::kRetryEvery);

    const PngDecodeChoice::Figures figures = choice.figures();
    EXPECT_DOUBLE_EQ(figures.bandedNanosecondsPerPixel, c.banded);
    EXPECT_DOUBLE_EQ(figures.plainNanosecondsPerPixel, c.plain);
    EXPECT_EQ(figures.bandedTimings + figures.plainTimings, chosen.size());
  }
}

TEST(PngDecodeChoice, FollowsTheLoadBothWays) {
  PngDecodeChoice choice([] { return true; });
  run(choice, 32, 1.5, 17.0);
  // Other work takes the cores: the bands slow down far more than the plain decoder does. Within a
  // couple of decodes the plain one takes over.
  std::vector<Decoder> chosen = run(choice, 64, 120.0, 34.0);
  EXPECT_EQ(count(chosen, Decoder::Banded, 3), 4) << "only the retries after the switch";
  // The load goes away: within three retries the bands are seen quick again and take the decodes back.
  chosen = run(choice, 64, 1.5, 17.0);
  EXPECT_EQ(count(chosen, Decoder::Plain, 3 * PngDecodeChoice::kRetryEvery), 1) << "only a retry";
  EXPECT_EQ(chosen.back(), Decoder::Plain) << "the retry";
}

TEST(PngDecodeChoice, NeverChoosesTheBandsWhileTheirGateSaysNo) {
  std::atomic<bool> allowed{false};
  PngDecodeChoice choice([&allowed] { return allowed.load(); });
  // Not even to time them once, nor on a retry, nor when they were the faster one.
  EXPECT_EQ(count(run(choice, 40, 1.0, 17.0), Decoder::Banded), 0);
  allowed = true;
  EXPECT_EQ(run(choice, 1, 1.0, 17.0).front(), Decoder::Banded);
  EXPECT_EQ(count(run(choice, 48, 1.0, 17.0), Decoder::Plain), 3) << "the retries";
  allowed = false;
  EXPECT_EQ(count(run(choice, 40, 1.0, 17.0), Decoder::Banded), 0);
}

TEST(PngDecodeChoice, IgnoresTimingsOfSmallPictures) {
  PngDecodeChoice choice([] { return true; });
  run(choice, 2, 1.5, 17.0);
  // An icon's decode is mostly opening its file: a millisecond for 64x64 pixels must not make the
  // bands look slow.
  choice.record(Decoder::Banded, 1'000'000, 64 * 64);
  choice.record(Decoder::Plain, 1'000'000, 0);
  const PngDecodeChoice::Figures figures = choice.figures();
  EXPECT_DOUBLE_EQ(figures.bandedNanosecondsPerPixel, 1.5);
  EXPECT_EQ(figures.bandedTimings, 1u);
  EXPECT_EQ(figures.plainTimings, 1u);
  EXPECT_EQ(choice.choose(), Decoder::Banded);
}

TEST(PngDecodeChoice, ManyThreadsChooseAndRecordAtOnce) {
  std::atomic<int> gateCalls{0};
  PngDecodeChoice choice([&gateCalls] {
    ++gateCalls;
    return true;
  });
  constexpr int kThreads = 4, kDecodes = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&choice] { run(choice, kDecodes, 1.5, 17.0); });
  for (auto& thread : threads) thread.join();
  const PngDecodeChoice::Figures figures = choice.figures();
  EXPECT_EQ(figures.bandedTimings + figures.plainTimings, static_cast<quint64>(kThreads * kDecodes));
  EXPECT_EQ(gateCalls.load(), kThreads * kDecodes);
  EXPECT_DOUBLE_EQ(figures.bandedNanosecondsPerPixel, 1.5);
  EXPECT_DOUBLE_EQ(figures.plainNanosecondsPerPixel, 17.0);
  // Every sixteenth choice went to the slower way, whichever thread made it.
  const auto expectedPlain = static_cast<quint64>(kThreads * kDecodes) / PngDecodeChoice::kRetryEvery;
  EXPECT_NEAR(static_cast<double>(figures.plainTimings), static_cast<double>(expectedPlain), kThreads);
}

}  // namespace
}  // namespace calvane
