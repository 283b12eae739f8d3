/*
 * Plays chirps that fall from 2000 through 500 to 50 Hz, with random pauses making them uneven;
 * zero or a negative n plays nothing.
 */
#include "console/console.h"
#include "screens/effects.h"

namespace laama {

void noise_burst(std::int16_t n)
{
    while (n > 0) {
        sound(2000);
        delay(2);
        sound(500);
        delay(2);
        sound(50);
        if (rand() % 2 != 0) {
            delay(5);
        }
        nosound();
        if (rand() % 2 != 0) {
            delay(20);
        }
        delay(20);
        if (rand() % 100 == 0) {
            delay(20);
        }
        --n;
    }
}

}  // namespace laama
