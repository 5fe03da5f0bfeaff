// The tuner (tuner.h).
#include "tuner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "chessboard.h"
#include "evaluation.h"

namespace {

// Fits the evaluation weights to game results and formats them as a C++ header. Positions are read
// once into sparse coefficient lists, so the fitting works on a weighted sum and needs no board.
// The sigmoid of K times that sum is the expected score; fitScale finds K for given weights, and
// tuneWeights then holds K fixed while it moves the weights. fitWdl turns the values into win and
// loss chances, which wdlCalibration sets against the real results. A weight vector keeps weight
// i's middlegame part at 2 * i and its endgame part at 2 * i + 1, and the functions here rely on
// that layout.
double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

} // namespace

// Appends one position with its result. A refused FEN returns false before any of the arrays has
// grown, so they stay in step with each other.
bool tuningSet::add(const std::string &fen, float score) {
    chessBoard board;
    board.setLog(nullptr);
    if (!board.setFen(fen.c_str())) return false;
    searchPosition pos;
    pos.load(board);
    const evalTrace trace = traceEvaluation(pos, board.m_nTurn % 2 == 0);
    for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i) {
        // Terms that are zero add nothing to the value or the gradient, so leaving them out saves
        // work in each later pass.
        if (trace.coefficient[i] == 0) continue;
        index.push_back(static_cast<uint16_t>(i));
        coefficient.push_back(static_cast<int16_t>(trace.coefficient[i]));
    }
    // The end of this position's terms is the beginning of the next one's. If the first two
    // positions have 12 and 9 terms, 12 and then 21 are pushed; linearValue reads position i from
    // start[i] up to start[i + 1].
    start.push_back(static_cast<uint32_t>(index.size()));
    result.push_back(score);
    phase.push_back(static_cast<uint8_t>(trace.phase));
    scale.push_back(static_cast<uint8_t>(trace.scale));
    return true;
}

// Fills both sets from a file of "FEN;result" lines and keeps the '#' lines as comments. It stops
// at the first bad line, and data then still holds what was added before it.
bool readTuningData(const std::string &path, tuningData &data, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line[0] == '#')
            data.comments.push_back(line.substr(1));
        else
            lines.push_back(line);
    }
    const size_t block = std::max<size_t>(1, lines.size() / 100);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string &line = lines[n];
        const size_t cut = line.rfind(';');
        char *end = nullptr;
        const double score = cut == std::string::npos ? -1 : std::strtod(line.c_str() + cut + 1, &end);
        tuningSet &set = (n / block) % 10 == 9 ? data.heldOut : data.training;
        // The missing semicolon is tested first because end is still null then. A result with no
        // digits or with text after it is refused, and add runs only once the score has passed.
        if (cut == std::string::npos || end == line.c_str() + cut + 1 || *end != '\0' || score < 0 || score > 1 ||
            !set.add(line.substr(0, cut), static_cast<float>(score))) {
            error = path + ": bad position line: " + line;
            return false;
        }
    }
    return true;
}

// The table must have EVAL_WEIGHT_COUNT entries. roundedWeights goes the other way, to whole
// numbers.
weightVector weightsOf(const weightPair *table) {
    weightVector w(2 * EVAL_WEIGHT_COUNT);
    for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i) {
        w[2 * i] = table[i].mg;
        w[2 * i + 1] = table[i].eg;
    }
    return w;
}

// Weights set by hand and by simple formulas. An entry not assigned below keeps {0, 0}.
weightVector handWeights() {
    std::vector<weightPair> t(EVAL_WEIGHT_COUNT, weightPair{0, 0});
    t[MATERIAL_PAWN] = {100, 120};
    t[MATERIAL_KNIGHT] = {320, 300};
    t[MATERIAL_BISHOP] = {330, 320};
    t[MATERIAL_ROOK] = {500, 550};
    t[MATERIAL_QUEEN] = {950, 1000};
    for (int e = 0; e < PST_SQUARES; ++e) {
        // e: rank * 4 + file from the edge (0: a or h .. 3: d or e).
        const int rank = e / 4, file = e % 4;
        // For example e = 13 is rank 3, file 1, so centre is 1 + 3 = 4, and the knight's entry
        // there is {0, 0}.
        const int centre = file + std::min(rank, 7 - rank); // 0 in a corner .. 6 in the centre
        // Pawns never stand on the first or last rank, so those entries stay zero.
        const bool pawnRank = rank >= 1 && rank <= 6;
        // The bonus grows with each rank from the second: on rank 4, file 2 it is 5 * 3 = 15 in
        // the middlegame and 30 in the endgame.
        t[PST_PAWN + e] = {pawnRank ? (file >= 2 ? 5 : 2) * (rank - 1) : 0, pawnRank ? 10 * (rank - 1) : 0};
        t[PST_KNIGHT + e] = {8 * (centre - 4), 6 * (centre - 4)};
        t[PST_BISHOP + e] = {4 * (centre - 3), 4 * (centre - 3)};
        t[PST_ROOK + e] = {(rank == 6 ? 20 : 0) + (file >= 2 ? 5 : 0), 0};
        t[PST_QUEEN + e] = {2 * (centre - 3), 4 * (centre - 3)};
        // The two phases pull apart. In the middlegame the king gains near the edge of its first
        // rank and loses 10 for each rank it advances; in the endgame it goes from -30 in a corner
        // to 30 in the centre.
        t[PST_KING + e] = {rank == 0 ? (file <= 1 ? 20 : file == 2 ? 10 : 0) : -10 * rank, 10 * (centre - 3)};
    }
    const int passedMg[PASSED_RANKS] = {0, 5, 10, 20, 35, 60}, passedEg[PASSED_RANKS] = {10, 15, 30, 50, 80, 120};
    const int freeEg[PASSED_RANKS] = {0, 5, 10, 20, 40, 70};
    for (int r = 0; r < PASSED_RANKS; ++r) {
        t[PASSED_PAWN + r] = {passedMg[r], passedEg[r]};
        t[PASSED_FREE + r] = {0, freeEg[r]};
    }
    t[PASSED_OWN_KING] = {0, -2};
    t[PASSED_ENEMY_KING] = {0, 4};
    t[DOUBLED_PAWN] = {-10, -20};
    t[ISOLATED_PAWN] = {-10, -15};
    t[BACKWARD_PAWN] = {-8, -10};
    t[MOBILITY_KNIGHT] = {4, 4};
    t[MOBILITY_BISHOP] = {5, 5};
    t[MOBILITY_ROOK] = {2, 4};
    t[MOBILITY_QUEEN] = {1, 2};
    t[SHIELD_NEAR] = {10, 0};
    t[SHIELD_FAR] = {5, 0};
    t[KING_FILE_HALF_OPEN] = {-10, 0};
    t[KING_FILE_OPEN] = {-10, 0};
    t[KING_ZONE_KNIGHT] = {6, 0};
    t[KING_ZONE_BISHOP] = {4, 0};
    t[KING_ZONE_ROOK] = {6, 0};
    t[KING_ZONE_QUEEN] = {8, 0};
    t[BISHOP_PAIR] = {30, 50};
    t[ROOK_OPEN_FILE] = {25, 10};
    t[ROOK_HALF_OPEN_FILE] = {12, 6};
    t[TEMPO] = {15, 5};
    return weightsOf(t.data());
}

// lround takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
std::vector<weightPair> roundedWeights(const weightVector &w) {
    std::vector<weightPair> t(EVAL_WEIGHT_COUNT);
    for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i)
        t[i] = {static_cast<int>(std::lround(w[2 * i])), static_cast<int>(std::lround(w[2 * i + 1]))};
    return t;
}

// The value of position i as a sum over its terms. The gradient in tuneWeights is worked out from
// this formula, so the two must change together.
double linearValue(const tuningSet &set, size_t i, const weightVector &w) {
    double mg = 0, eg = 0;
    for (uint32_t k = set.start[i]; k < set.start[i + 1]; ++k) {
        mg += set.coefficient[k] * w[2 * set.index[k]];
        eg += set.coefficient[k] * w[2 * set.index[k] + 1];
    }
    const double p = set.phase[i];
    // Blends by phase, then scales. With mg 100, eg 60 and p at half of PHASE_MAX the blend is 80,
    // and a scale of half SCALE_NORMAL makes it 40.
    return (mg * p + eg * (PHASE_MAX - p)) / PHASE_MAX * set.scale[i] / SCALE_NORMAL;
}

double meanSquaredError(const tuningSet &set, const weightVector &w, double k) {
    // An empty set has no mean; 0 avoids dividing by zero.
    if (set.size() == 0) return 0;
    double sum = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        const double d = sigmoid(k * linearValue(set, i, w)) - set.result[i];
        sum += d * d;
    }
    return sum / static_cast<double>(set.size());
}

// Finds the K with the least error by golden-section search. On an empty set both errors are 0, so
// the second branch is taken each time and the result ends up at the upper bound.
double fitScale(const tuningSet &set, const weightVector &w) {
    // The error is unimodal in K over any sensible range.
    double low = 1e-4, high = 0.05;
    // With this ratio, about 0.618, one of the two inner points is still an inner point after the
    // interval shrinks, so each step needs only one new pass over the set.
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double a = high - golden * (high - low), b = low + golden * (high - low);
    double fa = meanSquaredError(set, w, a), fb = meanSquaredError(set, w, b);
    // Sixty steps shrink the interval to about 1e-14.
    for (int step = 0; step < 60; ++step) {
        // The lower error at a puts the minimum below b. The old a becomes the new b and takes its
        // error along, so these copies must come before a is recomputed.
        if (fa < fb) {
            high = b;
            b = a;
            fb = fa;
            a = high - golden * (high - low);
            fa = meanSquaredError(set, w, a);
        } else {
            low = a;
            a = b;
            fa = fb;
            b = low + golden * (high - low);
            fb = meanSquaredError(set, w, b);
        }
    }
    return (low + high) / 2;
}

// Adam over the whole set at each epoch. The weights come in by value, so the caller's vector is
// untouched and the tuned copy is returned.
weightVector tuneWeights(const tuningSet &set, weightVector w, double k, const tuneOptions &options) {
    const size_t n = w.size();
    const weightVector start = w;
    std::vector<double> m(n, 0), v(n, 0), gradient(n);
    constexpr double BETA1 = 0.9, BETA2 = 0.999, EPSILON = 1e-8;
    double beta1Power = 1, beta2Power = 1;
    const double count = static_cast<double>(std::max<size_t>(1, set.size()));
    for (int epoch = 1; epoch <= options.epochs; ++epoch) {
        std::fill(gradient.begin(), gradient.end(), 0.0);
        double loss = 0;
        for (size_t i = 0; i < set.size(); ++i) {
            const double s = sigmoid(k * linearValue(set, i, w));
            // When the expected score is too low, say 0.6 for a win, d is -0.4 and the gradient of
            // a positive term is negative, so the step raises its weight.
            const double d = s - set.result[i];
            loss += d * d;
            // d(error)/d(value), then the share of the middlegame and endgame.
            const double common = 2 * d * s * (1 - s) * k * set.scale[i] / SCALE_NORMAL / count;
            // The same phase split as in linearValue: the middlegame part gets p of the gradient,
            // the endgame part the rest.
            const double p = set.phase[i] / static_cast<double>(PHASE_MAX);
            for (uint32_t e = set.start[i]; e < set.start[i + 1]; ++e) {
                const double c = common * set.coefficient[e];
                gradient[2 * set.index[e]] += c * p;
                gradient[2 * set.index[e] + 1] += c * (1 - p);
            }
        }
        // The powers must be updated before the weights are: at their initial 1 the corrections
        // below would divide by zero.
        beta1Power *= BETA1;
        beta2Power *= BETA2;
        for (size_t j = 0; j < n; ++j) {
            // tunable has one flag per weight, so j / 2 covers both of its parts. An empty list
            // lets all weights move; a weight held back keeps its starting value.
            if (!options.tunable.empty() && !options.tunable[j / 2]) continue;
            // The penalty pulls towards the starting weights, not towards zero, so a term the data
            // rarely shows stays near its start. In the first epoch it is zero.
            gradient[j] += 2 * options.l2 * (w[j] - start[j]);
            m[j] = BETA1 * m[j] + (1 - BETA1) * gradient[j];
            v[j] = BETA2 * v[j] + (1 - BETA2) * gradient[j] * gradient[j];
            // Corrects for averages that began at zero. In the first epoch m is 0.1 * g, and
            // divided by 1 - 0.9 it is g again; vHat is g squared, so the step is about
            // options.rate whatever the size of g.
            const double mHat = m[j] / (1 - beta1Power), vHat = v[j] / (1 - beta2Power);
            w[j] -= options.rate * mHat / (std::sqrt(vHat) + EPSILON);
        }
        // The loss was summed before this epoch's step, so the error shown is that of the weights
        // the epoch began with.
        if (options.report > 0 && epoch % options.report == 0)
            fprintf(stderr, "epoch %d: training error %.6f\n", epoch, loss / count);
    }
    return w;
}

namespace {

// Outcomes from White's side: 0 win, 1 draw, 2 loss.
int outcomeOf(float result) { return result > 0.75f ? 0 : result < 0.25f ? 2 : 1; }

// Shares that may only rise along the knots (pool adjacent violators),
// each knot weighted by the positions behind it.
std::vector<double> rising(const std::vector<double> &share, const std::vector<double> &mass) {
    // A run of neighbouring knots that share one mean, sum / mass, where sum is the shares times
    // their masses.
    struct block {
        double sum, mass;
        int knots;
    };
    std::vector<block> blocks;
    for (size_t k = 0; k < share.size(); ++k) {
        blocks.push_back({share[k] * mass[k], mass[k], 1});
        // A merge can put the joined block below the one before it, so the check goes on
        // backwards. Shares 0.2, 0.6, 0.4 with equal masses become 0.2, 0.5, 0.5.
        while (blocks.size() > 1) {
            const block &last = blocks.back(), &before = blocks[blocks.size() - 2];
            // Compare means; an empty block joins its neighbour.
            if (last.mass > 0 && before.mass > 0 && before.sum * last.mass <= last.sum * before.mass) break;
            // Built as a copy first, since last and before refer into the vector and last is gone
            // after pop_back.
            const block joined{before.sum + last.sum, before.mass + last.mass, before.knots + last.knots};
            blocks.pop_back();
            blocks.back() = joined;
        }
    }
    std::vector<double> out;
    // Each knot gets its block's mean back, so the output is as long as the input. A block without
    // mass is left only when no knot has any, and then the shares are 0.
    for (const block &b : blocks)
        for (int i = 0; i < b.knots; ++i) out.push_back(b.mass > 0 ? b.sum / b.mass : 0);
    return out;
}

} // namespace

wdlModel fitWdl(const tuningSet &set, const weightVector &w) {
    // Each position counts at the two knots around its value, in the
    // proportions the straight line between them gives it; the shares at a
    // knot are then made monotone: a higher value never wins less.
    std::vector<double> mass(static_cast<size_t>(WDL_BUCKETS) * WDL_KNOT_COUNT, 0);
    std::vector<double> wins(mass.size(), 0), losses(mass.size(), 0);
    for (size_t i = 0; i < set.size(); ++i) {
        // Values beyond the end knots count as if they lay on them, which keeps t within 0 to 1.
        const double v =
            std::clamp(linearValue(set, i, w), double(WDL_KNOTS[0]), double(WDL_KNOTS[WDL_KNOT_COUNT - 1]));
        const int k = wdlKnotBelow(v);
        // With knots at 100 and 200, a value of 130 gives t = 0.3: the lower knot gets 0.7 of the
        // position and the upper one 0.3.
        const double t = (v - WDL_KNOTS[k]) / (WDL_KNOTS[k + 1] - WDL_KNOTS[k]);
        const size_t at = static_cast<size_t>(wdlBucketOf(set.phase[i])) * WDL_KNOT_COUNT + k;
        const int outcome = outcomeOf(set.result[i]);
        for (const auto &[place, share] : {std::pair{at, 1 - t}, std::pair{at + 1, t}}) {
            // A draw adds to the mass alone and so lowers both the win and the loss share.
            mass[place] += share;
            if (outcome == 0) wins[place] += share;
            if (outcome == 2) losses[place] += share;
        }
    }
    wdlModel model{};
    for (int b = 0; b < WDL_BUCKETS; ++b) {
        const size_t first = static_cast<size_t>(b) * WDL_KNOT_COUNT;
        std::vector<double> m(mass.begin() + first, mass.begin() + first + WDL_KNOT_COUNT), win(WDL_KNOT_COUNT),
            loss(WDL_KNOT_COUNT);
        for (int k = 0; k < WDL_KNOT_COUNT; ++k) {
            // The 0 for a knot without positions is a placeholder: with no mass it takes its
            // neighbour's mean in rising.
            win[k] = m[k] > 0 ? wins[first + k] / m[k] : 0;
            // Losses fall as the value rises: made rising from the other end.
            loss[WDL_KNOT_COUNT - 1 - k] = m[k] > 0 ? losses[first + k] / m[k] : 0;
        }
        // The losses were stored back to front, so their masses must be turned round as well to
        // stay matched.
        std::vector<double> mReversed(m.rbegin(), m.rend());
        win = rising(win, m);
        loss = rising(loss, mReversed);
        for (int k = 0; k < WDL_KNOT_COUNT; ++k) {
            model.bucket[b].win[k] = static_cast<int>(std::lround(1000 * win[k]));
            // Reads the losses back in knot order and caps them, since the two are pooled and
            // rounded apart. Shares of 0.0625 and 0.9375 round to 63 and 938, one too many, so the
            // loss becomes 937.
            model.bucket[b].loss[k] = std::min(1000 - model.bucket[b].win[k],
                                               static_cast<int>(std::lround(1000 * loss[WDL_KNOT_COUNT - 1 - k])));
        }
    }
    return model;
}

// Groups positions by value and sets the model's average chances beside the results that occurred;
// in a good fit the two columns are close.
std::string wdlCalibration(const tuningSet &set, const weightVector &w, const wdlModel &model) {
    const double edges[] = {-1e9, -400, -200, -100, -50, -20, 20, 50, 100, 200, 400, 1e9};
    constexpr int N = sizeof edges / sizeof edges[0] - 1;
    double count[N] = {}, predicted[N][3] = {}, observed[N][3] = {};
    for (size_t i = 0; i < set.size(); ++i) {
        const double value = linearValue(set, i, w);
        // Finds the interval, whose lower edge belongs to it: 20 falls in [20, 50). The last
        // interval takes what remains.
        int b = 0;
        while (b < N - 1 && value >= edges[b + 1]) ++b;
        // As the engine reports them: per mille.
        const wdlChances q = wdlFrom(model.bucket[wdlBucketOf(set.phase[i])], static_cast<int>(std::lround(value)));
        count[b] += 1;
        predicted[b][0] += q.win / 1000.0;
        predicted[b][1] += q.draw / 1000.0;
        predicted[b][2] += q.loss / 1000.0;
        observed[b][outcomeOf(set.result[i])] += 1;
    }
    std::ostringstream out;
    char line[200];
    snprintf(line, sizeof line, "%-14s %8s  %-20s %s\n", "value (White)", "count", "predicted W/D/L %",
             "observed W/D/L %");
    out << line;
    for (int b = 0; b < N; ++b) {
        // Also keeps pct from dividing by zero.
        if (count[b] == 0) continue;
        char range[32];
        // The outer edges only stand for no limit, so they are printed as -9999 and 9999.
        snprintf(range, sizeof range, "[%g, %g)", std::max(edges[b], -9999.0), std::min(edges[b + 1], 9999.0));
        auto pct = [&](double x) { return 100 * x / count[b]; };
        snprintf(line, sizeof line, "%-14s %8.0f  %5.1f %5.1f %5.1f     %5.1f %5.1f %5.1f\n", range, count[b],
                 pct(predicted[b][0]), pct(predicted[b][1]), pct(predicted[b][2]), pct(observed[b][0]),
                 pct(observed[b][1]), pct(observed[b][2]));
        out << line;
    }
    return out.str();
}

// Returns the header's text and writes no file. The weights must be in index order, since each is
// labelled with evalWeightName of its position.
std::string weightsHeader(const std::vector<std::string> &comment, const std::vector<weightPair> &weights,
                          const wdlModel &model) {
    std::ostringstream out;
    for (const std::string &line : comment) out << "//" << (line.empty() ? "" : " ") << line << "\n";
    out << "#pragma once\n\n#include \"evaluationterms.h\"\n\n";
    out << "// {middlegame, endgame} in centipawns, in the order of evalWeight.\n";
    out << "inline constexpr weightPair EVALUATION_WEIGHTS[EVAL_WEIGHT_COUNT] = {\n";
    // The names in one column, as clang-format aligns trailing comments.
    std::vector<std::string> pairs;
    // The widest pair is known only after all are formatted, so the names are written in a second
    // pass.
    size_t width = 0;
    for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i) {
        char pair[48];
        snprintf(pair, sizeof pair, "{%d, %d},", weights[i].mg, weights[i].eg);
        pairs.emplace_back(pair);
        width = std::max(width, pairs.back().size());
    }
    for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i)
        out << "    " << pairs[i] << std::string(width + 1 - pairs[i].size(), ' ') << "// " << evalWeightName(i)
            << "\n";
    out << "};\n\n";
    out << "// White's chances of a win and of a loss, per mille, at WDL_KNOTS, by\n"
           "// phase bucket (wdlBucketOf).\n";
    out << "inline constexpr wdlParameters WDL_MODEL[WDL_BUCKETS] = {\n";
    auto row = [&](const int *values) {
        out << "        {";
        for (int k = 0; k < WDL_KNOT_COUNT; ++k) out << (k ? ", " : "") << values[k];
        out << "},\n";
    };
    for (int b = 0; b < WDL_BUCKETS; ++b) {
        // The phase range in the comment is found by asking wdlBucketOf, so it follows that
        // function. This needs buckets that rise with the phase, each with at least one phase of
        // its own.
        int low = 0;
        while (wdlBucketOf(low) < b) ++low;
        int high = low;
        while (high < PHASE_MAX && wdlBucketOf(high + 1) == b) ++high;
        out << "    {\n        // phase " << low << "-" << high << ": wins, losses\n";
        row(model.bucket[b].win);
        row(model.bucket[b].loss);
        out << "    },\n";
    }
    out << "};\n";
    return out.str();
}
