// System libraries that are not known to the loader (KnownDLLs) are loaded from the system
// directory only, and their entry points looked up by name: a file of the same name beside the
// program, say in a Downloads folder the zip was unpacked into, is never taken.
#pragma once

#include <windows.h>

namespace brim {

// One system library, loaded from the system directory when made and kept until the process ends
// (its readers run until then). A reader holds one in a function-local static beside the entry
// points it looks up, and uses none of them unless `complete()`: a library that is missing or lacks
// an entry point leaves the reader failing as it does when the system answers nothing.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* file)
        : module_(LoadLibraryExW(file, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}

    // The entry point as the type the system's header declares it with (`decltype(Function)`);
    // nothing when it is missing, and then the library is not complete. `BRIM_ENTRY_POINT` below
    // asks for one by its name alone.
    template <typename Function>
    Function* entry(const char* name) {
        Function* found = module_ ? reinterpret_cast<Function*>(
                                        reinterpret_cast<void*>(GetProcAddress(module_, name)))
                                  : nullptr;
        complete_ = complete_ && found;
        return found;
    }

    // Loaded, and every entry point asked for so far found.
    bool complete() const { return module_ && complete_; }

private:
    HMODULE module_;
    bool complete_ = true;
};

}  // namespace brim

// One entry point, as a member of the record that holds its `SystemLibrary`, named once:
// `BRIM_ENTRY_POINT(library, open_query, PdhOpenQueryW);` declares `open_query` with the type the
// system's header gives PdhOpenQueryW and looks it up by that name. The library member stands
// before the entry points in the record, so that it is loaded first.
#define BRIM_ENTRY_POINT(library, member, function) \
    decltype(&function) member = (library).entry<decltype(function)>(#function)
