// The inverse walk's cloud of the software type compiled again for x86-64 processors with
// FMA (this unit alone: -mavx -mfma), taken where the processor has it (WalksWithFma,
// render/fma_walks.h). Its exact products are then single fused multiply-adds instead of
// Dekker's splittings, with the same pairs, so the same decisions and the same points.
#include "extended/extended.h"

#if defined(ORBIVANE_FMA_WALKS) && ORBIVANE_EXTENDED_IS_SOFT

#define ORBIVANE_INVERSE_WALK_OUT_OF_LINE 1
#include "render/inverse_walk.h"

ORBIVANE_ARITHMETIC_BEGIN

void inverse_walk::WalkFma(TCanvas& canvas, const TComplex& c, const TWalkRule& rule) { Walk(canvas, c, rule); }

ORBIVANE_ARITHMETIC_END

#endif
