// The buttons of each message box type, in the order Windows shows them, with
// their labels as Windows writes them ('&' before the access key; OK and
// Cancel have none: Enter and Escape reach them). Shared by every front end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/win32_types.h"

struct MessageBoxButton {
    int id;
    const char* label;
};

inline std::vector<MessageBoxButton> MessageBoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO:
            return {{IDYES, "&Yes"}, {IDNO, "&No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
        default:
            return {{IDOK, "OK"}};
    }
}

// The index of the button Enter presses: the one MB_DEFBUTTONn names, the last
// one when the type has fewer buttons.
inline std::size_t MessageBoxDefaultButton(UINT type, std::size_t buttonCount) {
    return std::min<std::size_t>((type & MB_DEFMASK) >> 8, buttonCount - 1);
}
