#include "survey/GnuplotChart.h"

#include "VezizEvuvo/GException.h"
#include "platform/linux/GnuplotProcess.h"
#include "tests/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

BarChart threeBars()
{
    return { "verdicts", "sites", { { "matched", 4 }, { "unmatched", 0 }, { "not checked", 11 } }, "Verdicts", "" };
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool gnuplotInstalled()
{
    return std::system("command -v gnuplot >/dev/null 2>&1") == 0;
}

// Sets PATH for the test's length.
class PathScope {
public:
    explicit PathScope(const std::string& path) : m_old(std::getenv("PATH") ? std::getenv("PATH") : "") { setenv("PATH", path.c_str(), 1); }
    ~PathScope() { setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

// Answers each run with what it was given, and keeps the script.
class ScriptedGnuplot : public Gnuplot {
public:
    explicit ScriptedGnuplot(Run answer) : m_answer(std::move(answer)) { }
    Run run(std::string_view script) override
    {
        scripts.emplace_back(script);
        return m_answer;
    }
    std::vector<std::string> scripts;

private:
    Run m_answer;
};

}

// What gnuplot gives back is read here: the SVG from its start, each bar's
// hover text, and a failure named with the chart and gnuplot's first words.
TEST(GnuplotChart, ReadsWhatGnuplotGave)
{
    std::string svg = "<svg><g id=\"verdicts_plot_1\"><title>using 1</title></g><g id=\"verdicts_plot_3\"><title>x</title></g></svg>";
    ScriptedGnuplot drew({ true, "<?xml version=\"1.0\"?>\n" + svg, "" });
    EXPECT_EQ(drawWithGnuplot(threeBars(), drew),
        "<svg><g id=\"verdicts_plot_1\"><title>matched (4)</title></g><g id=\"verdicts_plot_3\"><title>not checked (11)</title></g></svg>");
    EXPECT_EQ(drew.scripts, std::vector<std::string> { gnuplotScript(threeBars()) });
    struct Case {
        Gnuplot::Run run;
        std::string message;
    } cases[] = {
        { { false, svg, "\n  line 3: undefined variable\nmore\n" }, "gnuplot did not draw the verdicts chart: line 3: undefined variable" },
        { { true, "no drawing", "" }, "gnuplot did not draw the verdicts chart: no message" },
    };
    for (const Case& c : cases) {
        ScriptedGnuplot failed(c.run);
        try {
            drawWithGnuplot(threeBars(), failed);
            ADD_FAILURE() << "drew " << c.message;
        } catch (const GException& exception) {
            EXPECT_EQ(exception.cause(), c.message);
        }
    }
}

// One plot a bar, so that each bar is its own group in the SVG; labels say
// their counts; the scale leaves room above the highest bar.
TEST(GnuplotChart, ScriptPlotsEachBarAlone)
{
    std::string script = gnuplotScript(threeBars());
    EXPECT_NE(script.find("set terminal svg size 600,300 font \"sans,10\" name \"verdicts\" noenhanced"), std::string::npos) << script;
    EXPECT_NE(script.find("(\"matched (4)\" 0, \"unmatched (0)\" 1, \"not checked (11)\" 2)"), std::string::npos) << script;
    EXPECT_NE(script.find("$bars << EOD\n0 4 29362\n1 0 13983232\n2 11 15113984\nEOD\n"), std::string::npos) << script;
    EXPECT_NE(script.find("set yrange [0:13]"), std::string::npos) << script;
    // The width is a column of its own, so the colour is the last.
    EXPECT_NE(script.find("plot for [i=0:2] $bars every ::i::i using 1:2:(0.7):3 with boxes lc rgb variable"), std::string::npos) << script;
}

TEST(GnuplotChart, DrawsOneGroupPerBar)
{
    if (!gnuplotInstalled())
        GTEST_SKIP() << "gnuplot is not installed (scripts/install-deps.sh installs it)";
    GnuplotProcess gnuplot;
    std::string svg = drawWithGnuplot(threeBars(), gnuplot);
    EXPECT_EQ(svg.rfind("<svg", 0), 0u) << svg.substr(0, 200);
    EXPECT_EQ(occurrences(svg, "<g id=\"verdicts_plot_"), 3u) << svg;
    EXPECT_NE(svg.find("not checked (11)"), std::string::npos);
    // Hovering a bar says its label and count.
    EXPECT_EQ(occurrences(svg, "<title>matched (4)</title>"), 1u) << svg;
    EXPECT_EQ(occurrences(svg, "<title>not checked (11)</title>"), 1u) << svg;
    EXPECT_EQ(occurrences(svg, "using"), 0u) << svg;
}

TEST(GnuplotChart, MissingGnuplotIsNamed)
{
    TemporaryDirectory empty;
    PathScope path(empty.path());
    GnuplotProcess gnuplot;
    try {
        drawWithGnuplot(threeBars(), gnuplot);
        FAIL() << "drew without gnuplot";
    } catch (const GException& exception) {
        EXPECT_EQ(std::string(exception.cause()).rfind("gnuplot not found: ", 0), 0u) << exception.cause();
    }
}
