// The DOS console services that the show is written against. Every call
// works on the one console state (console_state.h).
#pragma once

#include <cstdint>

namespace laama {

void clrscr();
void textcolor(int color);
void textbackground(int color);
void gotoxy(int x, int y);
void window(int left, int top, int right, int bottom);
int cprintf(const char* format, ...);
void insline();
int getch();
int kbhit();
void delay(unsigned milliseconds);
void sound(unsigned hertz);
void nosound();
int rand();
void srand(unsigned seed);
std::uint8_t peekb(unsigned segment, unsigned offset);
void pokeb(unsigned segment, unsigned offset, std::uint8_t value);

// Beyond DOS, for a poll loop with nothing between its kbhit calls: waits
// as that loop would, without its polling, until a kbhit would find a key
// (or end the run), and says how many empty kbhit calls the wait stood for.
// 0 when the loop has to go on polling (a key is there, or on a virtual
// clock no key is known to come).
long long wait_out_empty_kbhits();
// The same for a loop of delay(milliseconds) then kbhit with nothing else
// that waits or draws, called after one of its passes: on a virtual clock,
// waits as the loop's passes would until the pass whose kbhit would find a
// key (or end the run), and says how many passes the wait stood for. 0 when
// the loop has to go on (a key is there, a real clock, no key known to come).
long long wait_out_empty_delay_passes(unsigned milliseconds);

}  // namespace laama
