// Reads a dialog from its real window, as the system laid it out: the size
// of its client area and, for each control in creation order, its id, class,
// position and size in the client area in pixels, and its text.
//   dialog_probe.exe "CAPTION"
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dialog_probe.exe CAPTION\n");
        return 2;
    }
    HWND dialog = FindWindowA(nullptr, argv[1]);
    if (dialog == nullptr) {
        std::fprintf(stderr, "no window \"%s\"\n", argv[1]);
        return 1;
    }
    // MapDialogRect answers only inside the dialog's own process: the size of
    // the client area stands for the base units instead.
    RECT client;
    GetClientRect(dialog, &client);
    std::printf("client %ld %ld\n", client.right, client.bottom);
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT)) {
        RECT box;
        GetWindowRect(control, &box);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
        char kind[64] = {};
        GetClassNameA(control, kind, sizeof kind);
        const auto length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        for (char& c : text) {
            if (c == '\r' || c == '\n') {
                c = ' ';
            }
        }
        std::printf("%d|%s|%ld %ld %ld %ld|%s\n", static_cast<short>(GetDlgCtrlID(control)), kind,
                    box.left, box.top, box.right - box.left, box.bottom - box.top, text.c_str());
    }
    return 0;
}
