#pragma once
// Marks an entry point that a module exports by name.

#define QN_EXPORT __attribute__((visibility("default")))
