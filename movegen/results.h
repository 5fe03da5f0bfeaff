// The result lines that end a game, as every mode writes them.
#pragma once

// Results of a game, written through sendLine.
constexpr const char RESULT_WHITE_MATES[] = "1-0 {White mates}\n";
constexpr const char RESULT_BLACK_MATES[] = "0-1 {Black mates}\n";
constexpr const char RESULT_STALEMATE[] = "1/2-1/2 {Stalemate}\n";
constexpr const char RESULT_REPETITION[] = "1/2-1/2 {Draw by repetition}\n";
constexpr const char RESULT_FIFTY_MOVES[] = "1/2-1/2 {50 move rule}\n";
constexpr const char RESULT_NO_MATERIAL[] = "1/2-1/2 {Insufficient material}\n";
