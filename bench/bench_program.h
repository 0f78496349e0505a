// What the picture benchmarks share: one started program (WorkBitmap and WindowCanvas
// exist) and the choice of Parameter from a benchmark's argument, shown in its label.
#pragma once

#include "app/form1.h"
#include "platform/headless/headless.h"
#include "render/state.h"

#include <benchmark/benchmark.h>

#include <cstdio>

struct TBenchProgram {
  TBenchProgram() : window(form) { window.Start(); }
  ~TBenchProgram() { window.Close(); }
  TForm1 form;
  THeadlessWindow window;
};

inline TBenchProgram& Program() {
  static TBenchProgram program;
  return program;
}

template <std::size_t N>
void UseParameter(benchmark::State& state, const TComplex (&parameters)[N]) {
  Program();
  const TComplex c = parameters[state.range(0)];
  Parameter = c;
  char label[48];
  std::snprintf(label, sizeof label, "c=%g%+gi", c.Re, c.Im);
  state.SetLabel(label);
}
