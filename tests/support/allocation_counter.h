// allocation_counter.h -- counts the test executable's calls to the global operator new.
#pragma once

// Linking allocation_counter.cpp replaces every form of the global operator new and delete in
// that executable (one replacement per program, so only tests that link it are counted). The
// count starts at construction; Count() is what was allocated since, on the constructing
// thread alone or on every thread.
class AllocationCounter {
 public:
  enum Scope { kThisThread, kEveryThread };

  explicit AllocationCounter(Scope scope);
  long Count() const;

 private:
  Scope scope_;
  long start_;
};
