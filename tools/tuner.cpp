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

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

} // namespace

bool tuningSet::add(const std::string &fen, float score) {
    chessBoard board;
    board.setLog(nullptr);
    if (!board.setFen(fen.c_str())) return false;
    searchPosition pos;
    pos.load(board);
    const evalTrace trace = traceEvaluation(pos, board.m_nTurn % 2 == 0);
    for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i) {
        if (trace.coefficient[i] == 0) continue;
        index.push_back(static_cast<uint16_t>(i));
        coefficient.push_back(static_cast<int16_t>(trace.coefficient[i]));
    }
    start.push_back(static_cast<uint32_t>(index.size()));
    result.push_back(score);
    phase.push_back(static_cast<uint8_t>(trace.phase));
    scale.push_back(static_cast<uint8_t>(trace.scale));
    return true;
}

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
        if (cut == std::string::npos || end == line.c_str() + cut + 1 || *end != '\0' || score < 0 || score > 1 ||
            !set.add(line.substr(0, cut), static_cast<float>(score))) {
            error = path + ": bad position line: " + line;
            return false;
        }
    }
    return true;
}

weightVector weightsOf(const weightPair *table) {
    weightVector w(2 * EVAL_WEIGHT_COUNT);
    for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i) {
        w[2 * i] = table[i].mg;
        w[2 * i + 1] = table[i].eg;
    }
    return w;
}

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
        const int centre = file + std::min(rank, 7 - rank); // 0 in a corner .. 6 in the centre
        const bool pawnRank = rank >= 1 && rank <= 6;
        t[PST_PAWN + e] = {pawnRank ? (file >= 2 ? 5 : 2) * (rank - 1) : 0, pawnRank ? 10 * (rank - 1) : 0};
        t[PST_KNIGHT + e] = {8 * (centre - 4), 6 * (centre - 4)};
        t[PST_BISHOP + e] = {4 * (centre - 3), 4 * (centre - 3)};
        t[PST_ROOK + e] = {(rank == 6 ? 20 : 0) + (file >= 2 ? 5 : 0), 0};
        t[PST_QUEEN + e] = {2 * (centre - 3), 4 * (centre - 3)};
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

std::vector<weightPair> roundedWeights(const weightVector &w) {
    std::vector<weightPair> t(EVAL_WEIGHT_COUNT);
    for (int i = 0; i < EVAL_WEIGHT_COUNT; ++i)
        t[i] = {static_cast<int>(std::lround(w[2 * i])), static_cast<int>(std::lround(w[2 * i + 1]))};
    return t;
}

double linearValue(const tuningSet &set, size_t i, const weightVector &w) {
    double mg = 0, eg = 0;
    for (uint32_t k = set.start[i]; k < set.start[i + 1]; ++k) {
        mg += set.coefficient[k] * w[2 * set.index[k]];
        eg += set.coefficient[k] * w[2 * set.index[k] + 1];
    }
    const double p = set.phase[i];
    return (mg * p + eg * (PHASE_MAX - p)) / PHASE_MAX * set.scale[i] / SCALE_NORMAL;
}

double meanSquaredError(const tuningSet &set, const weightVector &w, double k) {
    if (set.size() == 0) return 0;
    double sum = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        const double d = sigmoid(k * linearValue(set, i, w)) - set.result[i];
        sum += d * d;
    }
    return sum / static_cast<double>(set.size());
}

double fitScale(const tuningSet &set, const weightVector &w) {
    // The error is unimodal in K over any sensible range.
    double low = 1e-4, high = 0.05;
    const double golden = (std::sqrt(5.0) - 1) / 2;
    double a = high - golden * (high - low), b = low + golden * (high - low);
    double fa = meanSquaredError(set, w, a), fb = meanSquaredError(set, w, b);
    for (int step = 0; step < 60; ++step) {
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
            const double d = s - set.result[i];
            loss += d * d;
            // d(error)/d(value), then the share of the middlegame and endgame.
            const double common = 2 * d * s * (1 - s) * k * set.scale[i] / SCALE_NORMAL / count;
            const double p = set.phase[i] / static_cast<double>(PHASE_MAX);
            for (uint32_t e = set.start[i]; e < set.start[i + 1]; ++e) {
                const double c = common * set.coefficient[e];
                gradient[2 * set.index[e]] += c * p;
                gradient[2 * set.index[e] + 1] += c * (1 - p);
            }
        }
        beta1Power *= BETA1;
        beta2Power *= BETA2;
        for (size_t j = 0; j < n; ++j) {
            if (!options.tunable.empty() && !options.tunable[j / 2]) continue;
            gradient[j] += 2 * options.l2 * (w[j] - start[j]);
            m[j] = BETA1 * m[j] + (1 - BETA1) * gradient[j];
            v[j] = BETA2 * v[j] + (1 - BETA2) * gradient[j] * gradient[j];
            const double mHat = m[j] / (1 - beta1Power), vHat = v[j] / (1 - beta2Power);
            w[j] -= options.rate * mHat / (std::sqrt(vHat) + EPSILON);
        }
        if (options.report > 0 && epoch % options.report == 0)
            fprintf(stderr, "epoch %d: training error %.6f\n", epoch, loss / count);
    }
    return w;
}

namespace {

// Outcomes from White's side: 0 win, 1 draw, 2 loss.
int outcomeOf(float result) { return result > 0.75f ? 0 : result < 0.25f ? 2 : 1; }

struct wdlPrediction {
    double win, draw, loss;
};
wdlPrediction predict(const wdlParameters &p, double value) {
    const double win = sigmoid((value - p.centre) / p.width), loss = sigmoid((-value - p.centre) / p.width);
    return {win, std::max(1e-9, 1 - win - loss), loss};
}

constexpr int VALUE_STEP = 10; // the histogram's bins, in centipawns
constexpr int VALUE_LIMIT = 2000;
constexpr int BINS = 2 * VALUE_LIMIT / VALUE_STEP + 1;

} // namespace

wdlModel fitWdl(const tuningSet &set, const weightVector &w) {
    // A histogram per bucket: value bins by outcome; then a grid search,
    // coarse then fine, for the most likely centre and width.
    std::vector<double> counts(static_cast<size_t>(WDL_BUCKETS) * BINS * 3, 0);
    for (size_t i = 0; i < set.size(); ++i) {
        const double value = std::clamp(linearValue(set, i, w), -double(VALUE_LIMIT), double(VALUE_LIMIT));
        const int bin = static_cast<int>(std::lround(value / VALUE_STEP)) + VALUE_LIMIT / VALUE_STEP;
        counts[(static_cast<size_t>(wdlBucketOf(set.phase[i])) * BINS + bin) * 3 + outcomeOf(set.result[i])] += 1;
    }
    wdlModel model{};
    for (int b = 0; b < WDL_BUCKETS; ++b) {
        auto logLikelihood = [&](const wdlParameters &p) {
            double sum = 0;
            for (int bin = 0; bin < BINS; ++bin) {
                const double *c = &counts[(static_cast<size_t>(b) * BINS + bin) * 3];
                if (c[0] + c[1] + c[2] == 0) continue;
                const wdlPrediction q = predict(p, (bin - VALUE_LIMIT / VALUE_STEP) * VALUE_STEP);
                sum += c[0] * std::log(std::max(1e-9, q.win)) + c[1] * std::log(q.draw) +
                       c[2] * std::log(std::max(1e-9, q.loss));
            }
            return sum;
        };
        wdlParameters best{100, 100};
        double bestValue = logLikelihood(best);
        for (double step : {20.0, 4.0, 1.0}) {
            const wdlParameters around = best;
            for (double c = std::max(0.0, around.centre - 10 * step); c <= around.centre + 10 * step; c += step)
                for (double wd = std::max(5.0, around.width - 10 * step); wd <= around.width + 10 * step; wd += step) {
                    const double l = logLikelihood({c, wd});
                    if (l > bestValue) {
                        bestValue = l;
                        best = {c, wd};
                    }
                }
        }
        model.bucket[b] = best;
    }
    return model;
}

std::string wdlCalibration(const tuningSet &set, const weightVector &w, const wdlModel &model) {
    const double edges[] = {-1e9, -400, -200, -100, -50, -20, 20, 50, 100, 200, 400, 1e9};
    constexpr int N = sizeof edges / sizeof edges[0] - 1;
    double count[N] = {}, predicted[N][3] = {}, observed[N][3] = {};
    for (size_t i = 0; i < set.size(); ++i) {
        const double value = linearValue(set, i, w);
        int b = 0;
        while (b < N - 1 && value >= edges[b + 1]) ++b;
        const wdlPrediction q = predict(model.bucket[wdlBucketOf(set.phase[i])], value);
        count[b] += 1;
        predicted[b][0] += q.win;
        predicted[b][1] += 1 - q.win - q.loss;
        predicted[b][2] += q.loss;
        observed[b][outcomeOf(set.result[i])] += 1;
    }
    std::ostringstream out;
    char line[200];
    snprintf(line, sizeof line, "%-14s %8s  %-20s %s\n", "value (White)", "count", "predicted W/D/L %",
             "observed W/D/L %");
    out << line;
    for (int b = 0; b < N; ++b) {
        if (count[b] == 0) continue;
        char range[32];
        snprintf(range, sizeof range, "[%g, %g)", std::max(edges[b], -9999.0), std::min(edges[b + 1], 9999.0));
        auto pct = [&](double x) { return 100 * x / count[b]; };
        snprintf(line, sizeof line, "%-14s %8.0f  %5.1f %5.1f %5.1f     %5.1f %5.1f %5.1f\n", range, count[b],
                 pct(predicted[b][0]), pct(predicted[b][1]), pct(predicted[b][2]), pct(observed[b][0]),
                 pct(observed[b][1]), pct(observed[b][2]));
        out << line;
    }
    return out.str();
}

std::string weightsHeader(const std::vector<std::string> &comment, const std::vector<weightPair> &weights,
                          const wdlModel &model) {
    std::ostringstream out;
    for (const std::string &line : comment) out << "//" << (line.empty() ? "" : " ") << line << "\n";
    out << "#pragma once\n\n#include \"evaluationterms.h\"\n\n";
    out << "// {middlegame, endgame} in centipawns, in the order of evalWeight.\n";
    out << "inline constexpr weightPair EVALUATION_WEIGHTS[EVAL_WEIGHT_COUNT] = {\n";
    // The names in one column, as clang-format aligns trailing comments.
    std::vector<std::string> pairs;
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
    out << "// {centre, width} of the win/draw/loss model by phase bucket (wdlBucketOf).\n";
    out << "inline constexpr wdlParameters WDL_MODEL[WDL_BUCKETS] = {\n";
    std::vector<std::string> rows;
    width = 0;
    for (int b = 0; b < WDL_BUCKETS; ++b) {
        char text[64];
        snprintf(text, sizeof text, "{%.1f, %.1f},", model.bucket[b].centre, model.bucket[b].width);
        rows.emplace_back(text);
        width = std::max(width, rows.back().size());
    }
    for (int b = 0; b < WDL_BUCKETS; ++b) {
        int low = 0;
        while (wdlBucketOf(low) < b) ++low;
        int high = low;
        while (high < PHASE_MAX && wdlBucketOf(high + 1) == b) ++high;
        out << "    " << rows[b] << std::string(width + 1 - rows[b].size(), ' ') << "// phase " << low << "-" << high
            << "\n";
    }
    out << "};\n";
    return out.str();
}
