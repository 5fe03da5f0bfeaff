// Texel tuning of the evaluation's weights (search/game/evaluation.h):
// positions with their games' results, each kept as its trace (the
// evaluation as a linear function of the weights), the scaling constant K
// of sigmoid(K * value) fitted first, then every weight at once by Adam
// over the mean squared error; and the win/draw/loss model fitted to the
// tuned values. Lives in the tool, not in the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "evaluationterms.h"

// Positions as traces, packed: position i's terms are entries
// start[i] .. start[i + 1] - 1.
struct tuningSet {
    std::vector<uint32_t> start{0};
    std::vector<uint16_t> index;
    std::vector<int16_t> coefficient;
    std::vector<float> result; // White's score: 1, 0.5, 0
    std::vector<uint8_t> phase;
    std::vector<uint8_t> scale;
    size_t size() const { return result.size(); }
    // Adds a position from its FEN; false (and nothing added) for a FEN
    // the board refuses.
    bool add(const std::string &fen, float result);
};

struct tuningData {
    tuningSet training, heldOut;
    // The lines of the file starting with '#' (what made it).
    std::vector<std::string> comments;
};

// Reads lines "FEN;result" (result 1.0, 0.5 or 0.0 from White's side, or
// any score between), holding out a tenth: the data cut into 100 blocks
// of consecutive lines (positions of one game stay together), every tenth
// block held out. False with a message on a line it cannot read.
bool readTuningData(const std::string &path, tuningData &data, std::string &error);

using weightVector = std::vector<double>; // mg, eg of weight 0, then of 1, ...

weightVector weightsOf(const weightPair *table);
// Textbook values to start from: material, centralising piece-square
// tables, pawns advancing in the endgame, the king sheltered in the
// middlegame and central in the endgame.
weightVector handWeights();
// Rounded to whole centipawns.
std::vector<weightPair> roundedWeights(const weightVector &w);

// The value of position i from White's side with weights w.
double linearValue(const tuningSet &set, size_t i, const weightVector &w);
double meanSquaredError(const tuningSet &set, const weightVector &w, double k);
// K minimising the error with these weights (golden-section search).
double fitScale(const tuningSet &set, const weightVector &w);

struct tuneOptions {
    int epochs = 2000;
    double rate = 1.0;
    // Pull towards the starting weights: l2 * (w - start)^2 per weight is
    // added to the error, against fitting the games rather than the terms.
    double l2 = 0;
    // Only these weights move (all when empty).
    std::vector<bool> tunable;
    // Progress every this many epochs on standard error (0: none).
    int report = 0;
};
// Adam over the whole set at once; returns the weights.
weightVector tuneWeights(const tuningSet &set, weightVector w, double k, const tuneOptions &options);

// The win/draw/loss model per phase bucket, fitted by likelihood to the
// values of the positions with weights w.
struct wdlModel {
    wdlParameters bucket[WDL_BUCKETS];
};
wdlModel fitWdl(const tuningSet &set, const weightVector &w);
// Predicted against observed shares per value bucket, as a table.
std::string wdlCalibration(const tuningSet &set, const weightVector &w, const wdlModel &model);

// The weights header (search/game/evaluationweights.h): the comment lines
// first, then the table, one named weight a line, and the model.
std::string weightsHeader(const std::vector<std::string> &comment, const std::vector<weightPair> &weights,
                          const wdlModel &model);
