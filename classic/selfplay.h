// Self-play: the engine plays both sides until the game is decided.
#pragma once

// Plays from the board's position with plyCount 0 (White to move) until a
// mate, a stalemate or a draw; then closes the log. Returns exit status 0.
int runSelfPlay();
