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

// Beyond DOS, for a poll loop on a virtual clock, where the time to the next
// key is known: how many kbhit calls in a row from now will find no key
// before one finds a key or ends the run (0 when that cannot be known, as on
// a real clock), and moving the clock on as that many calls would.
long long empty_kbhits_ahead();
void skip_empty_kbhits(long long count);

}  // namespace laama
