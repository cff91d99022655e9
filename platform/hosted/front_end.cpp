#include "platform/hosted/front_end.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/console/console_ui.h"
#include "platform/console/fallback_ui.h"

namespace {

std::string OwnFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) {
        return std::string();
    }
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/'));
}

// The window front end lives in a module of its own beside the program (or in
// ../lib/quilmera once installed), so that a run that shows no window never
// loads the toolkit. Null, with the reason on standard error, when it cannot
// be loaded or no display opens.
std::unique_ptr<UserInterface> LoadGui(const PathConverters& converters) {
    const std::string folder = OwnFolder();
    void* module = nullptr;
    std::string failure;
    for (const std::string& path :
         {folder + "/" + kGuiModuleName, folder + "/../lib/quilmera/" + kGuiModuleName}) {
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) {
            break;
        }
        if (failure.empty()) {
            const char* error = dlerror();
            failure = error != nullptr ? error : path;
        }
    }
    if (module == nullptr) {
        std::fprintf(stderr, "Quilmera: no window front end (%s)\n", failure.c_str());
        return nullptr;
    }
    // The module stays loaded for the rest of the run: the toolkit keeps
    // state that outlives the front end object.
    auto create = reinterpret_cast<QuilmeraCreateGuiFunction>(dlsym(module, kGuiFactoryName));
    UserInterface* gui = create != nullptr ? create(&converters) : nullptr;
    if (gui == nullptr) {
        std::fprintf(stderr, "Quilmera: cannot open the display\n");
    }
    return std::unique_ptr<UserInterface>(gui);
}

std::unique_ptr<UserInterface> TextInterface(const PathConverters& converters) {
    if (isatty(STDIN_FILENO)) {
        return std::make_unique<ConsoleUi>(stdin, stdout, converters);
    }
    return std::make_unique<FallbackUi>();
}

// Loads the window front end at the first call that needs a window; until
// then no window is active. If it cannot be loaded, the text front end serves.
class LazyGui : public UserInterface {
public:
    explicit LazyGui(PathConverters converters) : converters_(std::move(converters)) {}

    int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) override {
        return Target().MessageBoxA(owner, text, caption, type);
    }
    HWND GetActiveWindow() override {
        return target_ != nullptr ? target_->GetActiveWindow() : nullptr;
    }
    bool BrowseForFolder(HWND owner, const std::string& title, const std::string& initialFolder,
                         std::string& chosen) override {
        return Target().BrowseForFolder(owner, title, initialFolder, chosen);
    }
    int RunDialog(HWND owner, const DialogTemplate& dialog, DialogProcedure& procedure) override {
        return Target().RunDialog(owner, dialog, procedure);
    }
    std::unique_ptr<ProgressDisplay> BeginProgress(const std::string& title,
                                                   const std::string& from,
                                                   const std::string& to) override {
        return Target().BeginProgress(title, from, to);
    }

private:
    UserInterface& Target() {
        if (target_ == nullptr) {
            loaded_ = LoadGui(converters_);
            if (loaded_ == nullptr) {
                loaded_ = TextInterface(converters_);
            }
            target_ = loaded_.get();
        }
        return *target_;
    }

    PathConverters converters_;
    std::unique_ptr<UserInterface> loaded_;
    UserInterface* target_ = nullptr;
};

}  // namespace

std::unique_ptr<UserInterface> CreateUserInterface(bool silent, PathConverters converters) {
    if (silent) {
        return std::make_unique<FallbackUi>();
    }
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        return std::make_unique<LazyGui>(std::move(converters));
    }
    return TextInterface(converters);
}
