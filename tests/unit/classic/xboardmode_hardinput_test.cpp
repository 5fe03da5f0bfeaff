// Bad input piped into the real binary in protocol mode. Every case ends
// with a probe that only passes on an intact board: user moves that must be
// accepted and an engine move for the right side. None may crash, hang or
// write to standard error (sanitizer builds report there).
#include <cctype>
#include <ostream>

#include "frontend_harness.h"

namespace frontend {
namespace {

using namespace std::string_literals;

// After 1. e4 e5 the board must still take these moves, then White moves.
const std::string PROBE = "force\nusermove e2e4\nusermove e7e5\ngo\nquit\n";
const std::string FOOLS_MATE = "force\nusermove f2f3\nusermove e7e5\nusermove g2g4\nusermove d8h4\n";

// The engine's move that ends the expected output, told by the ranks its
// piece may come from: White's pieces stand on ranks 1, 2 and e4 after
// 1. e4 e5; from the start White's on 1 and 2, Black's on 7 and 8 (and 5
// after e7e5).
const std::string NO_MOVE = "";
const std::string WHITE_AFTER_E4_E5 = "124";
const std::string WHITE_FIRST = "12";
const std::string BLACK_FIRST = "578";

// "move " and a move from one of the ranks, then the empty line.
bool isMoveFrom(const std::string &text, const std::string &ranks) {
    static const std::string PREFIX = "move ";
    static const std::string END = "\n\n";
    const size_t moveLength = 4;
    if (text.size() != PREFIX.size() + moveLength + END.size() || text.compare(0, PREFIX.size(), PREFIX) != 0 ||
        text.compare(text.size() - END.size(), END.size(), END) != 0)
        return false;
    const char *move = text.c_str() + PREFIX.size();
    auto isFile = [](char c) { return c >= 'a' && c <= 'h'; };
    auto isRank = [](char c) { return c >= '1' && c <= '8'; };
    return isFile(move[0]) && ranks.find(move[1]) != std::string::npos && isFile(move[2]) && isRank(move[3]);
}

constexpr int STATUS_QUIT = 0;
constexpr int STATUS_END_OF_INPUT = 1;

// Depth of the search that a log reports, told by its first move count.
constexpr int NO_COUNT = -1;
int consideredCount(const std::string &log) {
    const size_t at = log.find(" moves considered");
    size_t start = at;
    while (start != std::string::npos && start > 0 && isdigit(static_cast<unsigned char>(log[start - 1]))) --start;
    return at == std::string::npos || start == at ? NO_COUNT : std::stoi(log.substr(start, at - start));
}

struct hardCase {
    const char *name;
    std::string input;
    // Standard output after the banner: this text, then the engine's move
    // from one of these ranks (none when empty).
    std::string expectedText;
    std::string moveFrom;
    int expectedStatus;
    // When set: the first search must count as many moves as the one this
    // script runs, so the bad line left (or set) the depth it should.
    std::string sameDepthAs = "";
};

const std::string TWO_HUNDRED_X(200, 'x');
const std::string FIVE_THOUSAND_Y(5000, 'y');

const hardCase CASES[] = {
    {"EmptyLinesAreIgnored", "\n\n\n" + PROBE, "", WHITE_AFTER_E4_E5, STATUS_QUIT},
    {"LongLinesArriveInPiecesAndAreIgnored", TWO_HUNDRED_X + "\n" + FIVE_THOUSAND_Y + "\n" + PROBE, "",
     WHITE_AFTER_E4_E5, STATUS_QUIT},
    {"BytesAbove127AreIgnored",
     "\xc3\xa9\xff\x80\n"
     "\xe5\xb2\xe5\xb4\n"
     "usermove \xe5\xb2\xe5\xb4\n"
     "sd \xff\n" +
         PROBE,
     "", WHITE_AFTER_E4_E5, STATUS_QUIT},
    {"NulBytesEndTheLineText",
     "\0\n"s + "\0go\n"s + "e2\0e4\n"s + "force\nusermove e2e4\0junk\nusermove e7e5\ngo\nquit\n"s, "",
     WHITE_AFTER_E4_E5, STATUS_QUIT},
    {"CrlfLinesWorkButABareCrlfMoveIsIgnored", "force\r\ne2e4\r\nusermove e2e4\r\nusermove e7e5\r\ngo\r\nquit\r\n", "",
     WHITE_AFTER_E4_E5, STATUS_QUIT},
    {"NegativeSdKeepsTheDepth", "sd 2\nsd -5\ngo\nquit\n", "", WHITE_FIRST, STATUS_QUIT, "sd 2\ngo\nquit\n"},
    {"HugeSdKeepsTheDepth", "sd 2\nsd 99999999999\nsd -99999999999\ngo\nquit\n", "", WHITE_FIRST, STATUS_QUIT,
     "sd 2\ngo\nquit\n"},
    {"NegativeTimeMeansTheLowestDepth", "sd 2\ntime -1\ngo\nquit\n", "", WHITE_FIRST, STATUS_QUIT, "sd 4\ngo\nquit\n"},
    {"HugeOpponentTimeIsClamped", "sd 2\notim -99999999999\ntime 99999\notim 99999999999\ntime 10\ngo\nquit\n",
     "[murtlex] maxdepth adjusted to 4\n", WHITE_FIRST, STATUS_QUIT, "sd 4\ngo\nquit\n"},
    {"UsermoveWithoutAMoveIsIgnored", "force\nusermove\nusermove \n" + PROBE, "", WHITE_AFTER_E4_E5, STATUS_QUIT},
    {"UsermoveWithHalfAMoveIsIgnored", "force\nusermove e2\nusermove e\n" + PROBE, "", WHITE_AFTER_E4_E5, STATUS_QUIT},
    // Moves are checked against the pieces, not the turn (a GUI never sends
    // one out of turn): the move is played and counted, so "go" then
    // searches for Black.
    {"AMoveOutOfTurnIsPlayed", "force\nusermove e7e5\ngo\nquit\n", "", BLACK_FIRST, STATUS_QUIT},
    // After a result the engine stays in force mode: moves are played
    // without an answer. a2a3 again is refused because a2 is then empty.
    {"MovesAfterTheGameEndedArePlayedSilently",
     FOOLS_MATE + "go\nusermove a2a3\nusermove h7h6\nusermove a3a4\nusermove a2a3\nquit\n",
     "computer mates\n0-1 {Black mates}\n\nIllegal move: a2a3\n", NO_MOVE, STATUS_QUIT},
    {"EndOfInputMidLineDropsABareMove", "force\ne2e4", "", NO_MOVE, STATUS_END_OF_INPUT},
    {"EndOfInputMidLineStillRunsACommand", "force\nusermove e2e4\nusermove e7e5\ngo", "", WHITE_AFTER_E4_E5,
     STATUS_END_OF_INPUT},
    {"QuitInForceModeEndsAtOnce", "force\nusermove e2e4\nquit\ngo\n", "", NO_MOVE, STATUS_QUIT},
};

// Test listings show the case's name, not its bytes.
void PrintTo(const hardCase &c, std::ostream *os) { *os << c.name; }

class hardInputTest : public engineRun, public ::testing::WithParamInterface<hardCase> {};

TEST_P(hardInputTest, GetsItsDocumentedAnswerAndLeavesTheBoardIntact) {
    const hardCase &c = GetParam();
    runResult r = run({}, c.input);
    const std::string out = afterBanner(r);
    ASSERT_EQ(out.substr(0, c.expectedText.size()), c.expectedText) << "output was:\n" << out;
    const std::string rest = out.substr(c.expectedText.size());
    if (c.moveFrom.empty())
        EXPECT_EQ(rest, "");
    else
        EXPECT_TRUE(isMoveFrom(rest, c.moveFrom)) << "output was:\n" << out;
    EXPECT_EQ(r.status, c.expectedStatus);
    EXPECT_EQ(r.err, "");
    if (!c.sameDepthAs.empty()) {
        const int count = consideredCount(log());
        EXPECT_NE(count, NO_COUNT) << log();
        runResult reference = run({}, c.sameDepthAs);
        EXPECT_EQ(count, consideredCount(log())) << "depth differs from: " << c.sameDepthAs;
        EXPECT_EQ(reference.status, STATUS_QUIT);
    }
}

INSTANTIATE_TEST_SUITE_P(protocol, hardInputTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<hardCase> &c) { return c.param.name; });

} // namespace
} // namespace frontend
