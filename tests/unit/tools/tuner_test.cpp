// The evaluation's tuner: it finds the scaling constant and the weights
// that made a synthetic data set (positions from random play, labelled by
// the sigmoid of a known evaluation), reads its data with a tenth held
// out and refuses a bad line, and the tool's tune and datagen commands
// give the same output for the same input; datagen's positions are legal
// and quiet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capturesearch.h"
#include "eval_support.h"
#include "evaluation.h"
#include "tool_run.h"
#include "tuner.h"

namespace {

// Random-play positions, labelled with sigmoid(k * value) under the weights.
tuningSet syntheticSet(const weightVector &weights, double k, int games) {
    tuningSet set;
    // Adding a position requires a result, so 0.5 only fills the place until the loop below
    // overwrites it.
    for (const std::string &fen : playoutFens(games, 50, 77)) EXPECT_TRUE(set.add(fen, 0.5f)) << fen;
    // The label is the sigmoid of the position's own value, without noise, so the weights and k
    // given here fit the set almost exactly. A value of 0 gets 0.5, and larger values approach 1.
    for (size_t i = 0; i < set.size(); ++i)
        set.result[i] = static_cast<float>(1 / (1 + std::exp(-k * linearValue(set, i, weights))));
    return set;
}

// Weights the playouts exercise well, moved away from the textbook values.
const evalWeight MOVED[] = {MATERIAL_KNIGHT, MATERIAL_ROOK,  BISHOP_PAIR,
                            MOBILITY_BISHOP, ROOK_OPEN_FILE, ISOLATED_PAWN};

TEST(Tuner, FitsTheScaleThatLabelledTheData) {
    const weightVector weights = handWeights();
    const tuningSet set = syntheticSet(weights, 0.006, 10);
    // The set was labelled with these same weights, which leaves k as the only unknown. The
    // tolerance is 5% of 0.006.
    EXPECT_NEAR(fitScale(set, weights), 0.006, 0.0003);
}

TEST(Tuner, RecoversKnownWeightsFromElsewhere) {
    weightVector known = handWeights();
    // One row for each entry of MOVED, in the same order, middlegame shift first and endgame shift
    // second: MATERIAL_ROOK gets -60 and +50. A weight added to MOVED needs a row here, since the
    // loop below runs over MOVED's length.
    const int shift[][2] = {{40, -30}, {-60, 50}, {30, -40}, {4, -3}, {25, 20}, {-15, 12}};
    for (size_t m = 0; m < std::size(MOVED); ++m) {
        // A weight vector holds two numbers for each weight: w's middlegame value at 2 * w and its
        // endgame value at 2 * w + 1.
        known[2 * MOVED[m]] += shift[m][0];
        known[2 * MOVED[m] + 1] += shift[m][1];
    }
    const double k = 0.006;
    const tuningSet set = syntheticSet(known, k, 30);
    ASSERT_GT(set.size(), 4000u);
    tuneOptions options;
    options.epochs = 600;
    options.rate = 2;
    // This mask has one flag per weight, not per number, so it is indexed by w without doubling.
    // Everything starts off and only the shifted weights are switched on.
    options.tunable.assign(EVAL_WEIGHT_COUNT, false);
    for (evalWeight w : MOVED) options.tunable[w] = true;
    // Tuning starts from the unshifted weights while the labels come from the shifted ones, so the
    // tuner has to find the shifts from the data alone.
    const weightVector start = handWeights();
    const double before = meanSquaredError(set, start, k);
    const weightVector tuned = tuneWeights(set, start, k, options);
    // The labels carry no noise, so the error can fall close to zero; a hundredfold drop is
    // therefore a fair demand.
    EXPECT_LT(meanSquaredError(set, tuned, k), before / 100);
    for (evalWeight w : MOVED) {
        EXPECT_NEAR(tuned[2 * w], known[2 * w], 3) << evalWeightName(w) << " middlegame";
        EXPECT_NEAR(tuned[2 * w + 1], known[2 * w + 1], 3) << evalWeightName(w) << " endgame";
    }
    // The weights it was not asked to tune stay.
    EXPECT_EQ(tuned[2 * TEMPO], start[2 * TEMPO]);
}

std::string writeTemporary(const std::string &name, const std::string &text) {
    const std::string path = testing::TempDir() + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader or the tool opens it. A second call with the same name replaces the
    // contents.
    std::ofstream(path) << text;
    return path;
}

// A file that cannot be opened reads as an empty string, so comparing two reads proves nothing by
// itself; the callers also check that the text holds what they expect.
std::string readAll(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A small data file: random-play positions with made-up results.
std::string smallData() {
    // The line starting with # is a comment, not a position. The reader must hand it back as its
    // one comment, and the tune command must carry it into the header it writes.
    std::string text = "# a test set\n";
    const std::vector<std::string> fens = playoutFens(3, 40, 5);
    // Results cycle through win, draw and loss by index, so they have nothing to do with the
    // positions; this data suits tests of reading and repeatability, not of tuning quality.
    for (size_t i = 0; i < fens.size(); ++i)
        text += fens[i] + (i % 3 == 0 ? ";1.0\n" : i % 3 == 1 ? ";0.5\n" : ";0.0\n");
    return text;
}

TEST(Tuner, HoldsOutATenthInBlocksAndRefusesABadLine) {
    tuningData data;
    std::string error;
    ASSERT_TRUE(readTuningData(writeTemporary("tuner_small.txt", smallData()), data, error)) << error;
    const size_t total = data.training.size() + data.heldOut.size();
    ASSERT_GT(total, 400u);
    // Holding out whole blocks need not give exactly a tenth, so any share from 8% to 12% passes.
    EXPECT_NEAR(static_cast<double>(data.heldOut.size()) / total, 0.1, 0.02);
    ASSERT_EQ(data.comments.size(), 1u);

    // In turn: no result at all, a result above 1, a result that is no number, and a valid result
    // behind a FEN whose fifth rank claims nine squares.
    const char *const BAD[] = {"4k3/8/8/8/8/8/8/4K3 w - - 0 1\n", "4k3/8/8/8/8/8/8/4K3 w - - 0 1;1.5\n",
                               "4k3/8/8/8/8/8/8/4K3 w - - 0 1;x\n", "4k3/8/8/9/8/8/8/4K3 w - - 0 1;1.0\n"};
    for (const char *line : BAD) {
        tuningData bad;
        EXPECT_FALSE(readTuningData(writeTemporary("tuner_bad.txt", line), bad, error)) << line;
        EXPECT_NE(error.find("bad position line"), std::string::npos) << error;
    }
    EXPECT_FALSE(readTuningData(testing::TempDir() + "no/such/file", data, error));
}

TEST(Tuner, HeaderNamesEveryWeight) {
    const std::vector<weightPair> weights = roundedWeights(handWeights());
    wdlModel model{};
    // Wins rise by 50 a knot and losses fall by 50 from 600, so a swapped or shifted row would
    // show. The rows expected at the end of the test run to 12 * 50 = 600.
    for (wdlParameters &p : model.bucket)
        for (int k = 0; k < WDL_KNOT_COUNT; ++k) {
            p.win[k] = 50 * k;
            p.loss[k] = 600 - 50 * k;
        }
    const std::string header = weightsHeader({"made by a test"}, weights, model);
    EXPECT_EQ(header.rfind("// made by a test\n#pragma once\n", 0), 0u);
    // The table's lines in the order of the weights, each naming its weight.
    std::istringstream lines(header);
    std::string line;
    // Stops on the line that opens the table, so the next line read is weight 0. If the name never
    // appears, the stream runs out and the first ASSERT_TRUE below fails.
    while (std::getline(lines, line) && line.find("EVALUATION_WEIGHTS") == std::string::npos) {}
    for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        const std::string pair = "    {" + std::to_string(weights[i].mg) + ", " + std::to_string(weights[i].eg) + "},";
        const std::string name = "// " + evalWeightName(i);
        EXPECT_EQ(line.rfind(pair, 0), 0u) << line;
        // Without this check a line shorter than the name would make the unsigned subtraction
        // below wrap around.
        ASSERT_GE(line.size(), name.size());
        EXPECT_EQ(line.substr(line.size() - name.size()), name);
    }
    EXPECT_NE(header.find("        // phase 0-4: wins, losses\n"
                          "        {0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600},\n"
                          "        {600, 550, 500, 450, 400, 350, 300, 250, 200, 150, 100, 50, 0},\n"),
              std::string::npos);
}

TEST(TuneTool, WritesTheSameHeaderForTheSameData) {
    const std::string data = writeTemporary("tune_data.txt", smallData());
    const std::string header = testing::TempDir() + "tune_weights.h";
    // The header quotes this command word for word, output path included. Both runs must therefore
    // write to the same path to give equal files, and the first result is read into memory before
    // the second run overwrites it.
    const std::string args = "tune " + data + " " + header + " --epochs 30 --from hand";
    const toolRun first = runTool(args);
    ASSERT_EQ(first.status, 0) << first.out;
    const std::string written = readAll(header);
    ASSERT_NE(written.find("inline constexpr weightPair EVALUATION_WEIGHTS"), std::string::npos);
    EXPECT_NE(written.find("murtlex-tool " + args), std::string::npos) << "names the command";
    EXPECT_NE(written.find("a test set"), std::string::npos) << "carries the data's comment";
    for (const char *report : {"K = ", "error before: training", "error after:  training", "calibration"})
        EXPECT_NE(first.out.find(report), std::string::npos) << report;
    const toolRun second = runTool(args);
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(readAll(header), written);
    EXPECT_NE(runTool("tune " + data).status, 0);
    EXPECT_NE(runTool("tune " + data + " " + header + " --epochs x").status, 0);
}

TEST(DatagenTool, KeepsLegalQuietPositionsWithResultsAndRepeatsForASeed) {
    const std::string first = testing::TempDir() + "datagen_a.txt", second = testing::TempDir() + "datagen_b.txt";
    const std::string options = " --games 3 --seed 11 --nodes 300 --random-plies 6";
    ASSERT_EQ(runTool("datagen --out " + first + options).status, 0);
    ASSERT_EQ(runTool("datagen --out " + second + options).status, 0);
    const std::string text = readAll(first);
    // The two runs differ only in their output path, so equal files also show that the path is not
    // written into the data.
    EXPECT_EQ(readAll(second), text);
    std::istringstream lines(text);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.rfind("# murtlex-tool datagen --games 3 --seed 11 --nodes 300", 0), 0u) << line;
    int positions = 0;
    while (std::getline(lines, line)) {
        // The result follows the last semicolon; everything before it is the FEN.
        const size_t cut = line.rfind(';');
        ASSERT_NE(cut, std::string::npos) << line;
        const std::string result = line.substr(cut + 1), fen = line.substr(0, cut);
        EXPECT_TRUE(result == "1.0" || result == "0.5" || result == "0.0") << line;
        chessBoard board;
        board.setLog(nullptr);
        ASSERT_TRUE(board.setFen(fen.c_str())) << fen;
        // An even turn number means White is to move.
        const bool white = board.m_nTurn % 2 == 0;
        // The side that has just moved must not have left its king attacked.
        EXPECT_FALSE(board.kingAttacked(!white)) << "legal: " << fen;
        EXPECT_TRUE(hasLegalMove(board, white)) << "the game goes on: " << fen;
        searchPosition pos;
        pos.load(board);
        EXPECT_TRUE(isQuietPosition(pos, white)) << fen;
        ++positions;
    }
    // Keeps a nearly empty file from passing, since the loop above checks nothing when there are
    // no lines.
    EXPECT_GT(positions, 30);
    EXPECT_NE(runTool("datagen --games 3").status, 0) << "no output file";
    EXPECT_NE(runTool("datagen --out " + first + " --games 0").status, 0);
}

} // namespace
