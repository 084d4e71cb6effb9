#pragma once

// The one process-wide object behind a toolkit-neutral model that the front
// end replaces by a dialog derived from it: installed at start-up, deleted at
// exit, owned here in between. GUI thread only, so no lock.
template <class T>
class kxModelImplementation
{
public:
  static T* Get() { return sImplementation; }

  // Deletes the installed object unless it is `implementation` itself.
  static void Set(T* implementation)
  {
    if (sImplementation != implementation)
      delete sImplementation;
    sImplementation = implementation;
  }

  static void Delete()
  {
    delete sImplementation;
    sImplementation = nullptr;
  }

private:
  static inline T* sImplementation = nullptr;
};
