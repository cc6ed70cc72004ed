#pragma once
// A module's process attach and detach are the constructor and destructor of
// one entry object. The static objects that the entry's work reaches are
// constructed before it and therefore destroyed after it, at unload and at
// process exit alike: the linker runs prioritised initialisers in ascending
// priority, ahead of the unprioritised ones, and destructors run in reverse.
//
//   SomeType gShared QN_BEFORE_MODULE_ENTRY;
//   EntryType gEntry QN_MODULE_ENTRY;

#define QN_BEFORE_MODULE_ENTRY __attribute__((init_priority(1000)))
#define QN_MODULE_ENTRY __attribute__((init_priority(2000)))

// constinit where the compiler can prove it: clang before 15 cannot evaluate
// libstdc++'s constexpr std::string, so its fuzzing builds go without.
#if defined(__clang__) && __clang_major__ < 15
#define QN_CONSTINIT_STRING
#else
#define QN_CONSTINIT_STRING constinit
#endif
