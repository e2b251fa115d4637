// The image library layer: every pixel operation the editor performs, over
// OpenCV (and QPainter for text, so Chinese glyphs show). Document images are
// CV_8UC4 in B, G, R, A order. No operation throws on bad input: a picture
// that cannot be decoded comes back empty.
#pragma once

#include "imaging/image_codecs.h"
#include "imaging/image_drawing.h"
#include "imaging/image_raster.h"
#include "imaging/image_video.h"
