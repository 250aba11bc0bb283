// Names that kelvarin-render's outputs make up beside them: the
// temporaries of every output (output_file.h; the video's four, video.h),
// and the frames and textures it writes into their directories. An output
// given under one of those names would be written over, renamed away or
// removed as stale by another output of the same run, so such a name is
// refused before the show, as two outputs naming the same file are.
#pragma once

#include "app/render/options.h"

#include <string>

// Whether path is output + suffix or output.DIGITS + suffix, in output's
// directory.
bool namedLikeTemporaryOf(const std::string& path, const std::string& output, const char* suffix);

// The one line that refuses the run, or empty when no output is named like
// a name another output makes up.
std::string outputNameClash(const RenderOptions& options);
