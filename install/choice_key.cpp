// Choice keys of the welcome screen and the location dialog.
#include "install/choice_key.h"

#include "platform/dos.h"

std::int16_t read_choice_key()
{
    int key = dos::getch();
    if (key == 0) {
        dos::getch();
        return 0;
    }
    return static_cast<std::int16_t>(dos::toupper(key));
}
