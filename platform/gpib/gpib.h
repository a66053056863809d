// The program's GPIB library stand-in: the seven device calls it uses, with the usual
// per-thread status, error and count. WAVORIN_GPIB picks the controller behind them.
#pragma once

#include <chrono>

namespace gpib {

// ibsta bits.
inline constexpr int ERR = 0x8000;
inline constexpr int TIMO = 0x4000;
inline constexpr int END = 0x2000;
inline constexpr int CMPL = 0x0100;

// iberr codes.
inline constexpr int EDVR = 0;   // no controller, or the link to it failed
inline constexpr int ENOL = 2;   // no listener
inline constexpr int EARG = 4;   // bad argument
inline constexpr int EABO = 6;   // aborted: the I/O timed out

inline constexpr int T10s = 13;  // the timeout code the program opens with

// The library's timeout codes T10us (1) to T1000s (17) in microseconds: 1, 3, 10, ...
// from 10 us; code 0 is none.
inline constexpr long long kTimeoutMicros[18] = {0,        10,        30,        100,       300,       1000,
                                                 3000,     10000,     30000,     100000,    300000,    1000000,
                                                 3000000,  10000000,  30000000,  100000000, 300000000, 1000000000};

// ud < 0 on failure. `tmo` is a timeout code (T10s), `eot` asserts END on the last
// byte of each write, `eos` 0 is no end-of-string character.
int ibdev(int board, int pad, int sad, int tmo, int eot, int eos);
// v 0 takes the device offline and frees the handle.
int ibonl(int ud, int v);
// *listen becomes non-zero when a listener answers at pad.
int ibln(int ud, int pad, int sad, short* listen);
int ibeot(int ud, int v);
int ibwrt(int ud, const void* buf, long cnt);
int ibrd(int ud, void* buf, long cnt);
// The device's status byte by serial poll, into *spr; ERR with TIMO when it does not answer.
int ibrsp(int ud, char* spr);

// The calling thread's status of its last call.
int ThreadIbsta();
int ThreadIberr();
long ThreadIbcnt();

// What a timeout code means in time; tests shorten it (0 restores the codes).
std::chrono::milliseconds TimeoutOf(int tmo);
void SetTimeoutOverride(std::chrono::milliseconds t);

}  // namespace gpib
