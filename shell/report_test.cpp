/*
 * Checks the box built for each kind of ending, the escaping of bytes that are not UTF-8, and the
 * layout of the about text. The first two tests are tables whose rows are compared in a loop, with
 * a trace naming the row that failed. No module is run: results are filled in by hand and passed
 * to the report functions.
 */
#include "shell/report.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// Which outcome gets which box: completions and the early obr stop (its
// words kept) get the exclamation icon, failures the error icon with the
// run's own located message.
TEST(Report, OutcomeToBox) {
    const Status why = Status::error("test:7: why");
    // A completed run keeps the status that BredResult starts with; other endings get `why`, whose
    // message the box must show.
    auto bred = [&](RunEnding ending) {
        BredResult result;
        result.ending = ending;
        if (ending != RunEnding::completed) result.status = why;
        return bred_report(result);
    };
    // The sentinel ending gets no error either, because obr_report shows the completed text for it
    // without reading the status.
    auto obr = [&](RunEnding ending) {
        ObrResult result;
        result.ending = ending;
        if (ending != RunEnding::completed && ending != RunEnding::sentinel) {
            result.status = why;
        }
        return obr_report(result);
    };
    struct {
        const char* name;
        Report report;
        BoxIcon icon;
        std::string text;
    } cases[] = {
        {"bred completed", bred(RunEnding::completed), BoxIcon::exclamation,
         "Module bred has completed, please go next stage"},
        {"bred failed", bred(RunEnding::error), BoxIcon::error, "test:7: why"},
        {"bred cancelled", bred(RunEnding::cancelled), BoxIcon::error, "test:7: why"},
        {"obr end of input", obr(RunEnding::completed), BoxIcon::exclamation,
         "Module obr has completed, you are ready for quit"},
        {"obr sentinel", obr(RunEnding::sentinel), BoxIcon::exclamation,
         "Module obr has completed, you are ready for quit"},
        {"obr long line", obr(RunEnding::long_line), BoxIcon::exclamation,
         "Module obr stopped early: test:7: why"},
        {"obr error", obr(RunEnding::error), BoxIcon::error, "test:7: why"},
        {"obr cancelled", obr(RunEnding::cancelled), BoxIcon::error, "test:7: why"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.report.caption, "System Message");
        EXPECT_EQ(c.report.icon, c.icon);
        EXPECT_EQ(c.report.text, c.text);
    }
}

// Names in another encoding stay readable; UTF-8 passes as it is.
TEST(Report, ReadableText) {
    // In `shown` the backslash is doubled, so "\\xe4" is four visible characters where "\xe4" is
    // one byte. In the cut row E2 calls for three bytes but two are left, so E2 is escaped alone,
    // and then 80, which cannot start a sequence.
    struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"/home/u/lat\xe4n/voc.txt: cannot open", "/home/u/lat\\xe4n/voc.txt: cannot open"},
        {"/home/u/lat\xc3\xa4n", "/home/u/lat\xc3\xa4n"},
        {"\xe2\x80\x94 \xf0\x9f\x98\x80", "\xe2\x80\x94 \xf0\x9f\x98\x80"},
        {"cut \xe2\x80", "cut \\xe2\\x80"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(readable_text(c.bytes), c.shown);
    }
    // The ending stays at its default, so the check below also needs that default to be one that
    // shows the status message alone.
    BredResult failed;
    failed.status = Status::error("lat\xe4n/voc.txt: cannot open");
    EXPECT_EQ(bred_report(failed).text, "lat\\xe4n/voc.txt: cannot open");
}

TEST(Report, AboutNamesTheOutputFolderOnItsSecondLine) {
    const Report report = about_report("/home/u/.local/share/morvane");
    EXPECT_EQ(report.caption, "About");
    EXPECT_EQ(report.icon, BoxIcon::information);
    const auto line_end = report.text.find('\n');
    // Stops the test here, since without a newline `line_end + 1` would wrap to 0 and the last
    // check would compare the whole text.
    ASSERT_NE(line_end, std::string::npos);
    EXPECT_NE(report.text.substr(0, line_end).find("Morvane"), std::string::npos);
    EXPECT_EQ(report.text.substr(line_end + 1),
              "Its files, test and ok.txt, go to /home/u/.local/share/morvane");
}

}  // namespace
}  // namespace morvane
