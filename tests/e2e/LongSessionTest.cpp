// A long session of mixed keys on a 2000 x 1500 image, checked against the
// history model: once under valgrind's memcheck, which must find no error and
// no definite leak, and once natively, where the peak resident memory must stay
// within what the history and the images in flight account for. Both must end
// on the modelled image.
#include "HistoryModel.h"
#include "ImageFiles.h"
#include "KelvorTest.h"

#include <regex>

using namespace std::chrono_literals;

namespace {
constexpr int kWidth = 2000;
constexpr int kHeight = 1500;
constexpr int kKeys = 300;
// Fewer filters than the plain burst's mix, since under memcheck each takes
// most of a second: 300 keys then run in about two minutes on two quiet cores
// (four when the other tests share them), and the history still grows to some
// 45 snapshots.
constexpr KeyMix kMix{40, 25, 15, 4, 5, 3};

enum class Run { Memcheck, Native };
void PrintTo(Run run, std::ostream* out) { *out << (run == Run::Memcheck ? "under memcheck" : "native"); }

// The lines of memcheck's log that sum up errors and leaks.
std::string memcheckSummary(const std::string& log) {
    static const std::regex line(
        R"(==\d+== +(ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable|All heap blocks).*)");
    std::string summary;
    for (std::sregex_iterator m(log.begin(), log.end(), line), end; m != end; ++m) summary += m->str() + "\n";
    return summary;
}
}  // namespace

class LongSessionTest : public KelvorTest, public ::testing::WithParamInterface<Run> {};

TEST_P(LongSessionTest, MixedKeysOnALargeImageLoseNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "memcheck and the memory figure need the plain build";
#endif
    const bool memcheck = GetParam() == Run::Memcheck;
    if (memcheck && !runCommand({"valgrind", "--version"}, display().name()).status.exitedWith(0)) {
        GTEST_SKIP() << "valgrind is not installed";
    }
    const TestImage in = writeInput(opaqueRandomImage(kWidth, kHeight, 81));
    HistoryModel model(in.px.size() * 4, largestHistoryBudget(in.px.size() * 4));
    std::vector<std::string> keys = randomKeys(model, kMix, kKeys, 82);
    if (model.fullscreen()) keys.push_back("Escape");
    // The random keys never press Ctrl+S: the BMP appears once every key has been handled.
    keys.push_back("s");
    keys.push_back("ctrl+s");

    // The software renderer: under memcheck the GL driver would run too, and
    // natively it would add memory of its own to the figure.
    RunOptions options{kSoftwareRenderer, {}};
    if (memcheck) {
        options.runUnder = {"valgrind", "--error-exitcode=99", "--leak-check=full", "--errors-for-leak-kinds=definite",
                            "--num-callers=30", std::string("--suppressions=") + KELVOR_VALGRIND_SUPPRESSIONS,
                            // %p: a child that SDL forks before an exec gets a log of its own.
                            "--log-file=" + file("valgrind.%p.log")};
    }
    start({"input.png"}, options);
    ASSERT_TRUE(openMainWindow(memcheck ? 60s : kWindowTimeout));
    press(keys, 5);
    ASSERT_TRUE(waitForFile(kBmpOutput, 8min)) << "the session did not end with a save";
    const std::optional<size_t> peak = program().peakResidentBytes();
    press("Escape");
    const ExitStatus status = waitForExit(2min);

    const TestImage expected = opaque(model.current(in));
    EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), expected)) << kPngOutput;
    EXPECT_TRUE(sameImage(loadImage(file(kBmpOutput)), expected)) << kBmpOutput;
    if (memcheck) {
        const std::string log = readTextFile(file("valgrind." + std::to_string(program().pid()) + ".log"));
        const std::string summary = memcheckSummary(log);
        RecordProperty("memcheck", summary);
        // Exit status 99 would be memcheck's report of an error or a definite leak.
        EXPECT_TRUE(status.exitedWith(0)) << status.describe() << "\n" << log;
        EXPECT_NE(summary.find("ERROR SUMMARY: 0 errors"), std::string::npos) << summary;
    } else {
        EXPECT_TRUE(status.exitedWith(0)) << status.describe();
        EXPECT_TRUE(withinResidentMemoryBound(peak, model));
    }
}

INSTANTIATE_TEST_SUITE_P(Harden, LongSessionTest, ::testing::Values(Run::Memcheck, Run::Native),
                         [](const auto& info) { return info.param == Run::Memcheck ? "UnderMemcheck" : "Native"; });
