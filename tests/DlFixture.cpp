// A library with one call left for another library to provide: it loads with lazy binding and
// fails to load with immediate binding, as a library whose dependency lacks a function does.
extern "C" int glidebox_fixture_elsewhere();
extern "C" int glidebox_fixture_answer() { return 42; }
extern "C" int glidebox_fixture_unbound() { return glidebox_fixture_elsewhere(); }
