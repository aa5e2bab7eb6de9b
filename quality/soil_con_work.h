// Work state of the soil constituent step: the layer table (per cell and
// layer water content, dissolved fraction and water flux) and the per-cell
// masses handed over by the overland steps. Sized on the first call of a
// run; a fresh model starts empty.
#pragma once

struct soil_con_work {};
