// --video in the Windows build: not available (the encoder runs as a piped
// child process, which this build does not start). The check comes before
// any output is made, so such a run writes nothing and ends with status 2.
#include "app/render/video.h"

bool videoEncoderAvailable(std::string& problem) {
    problem = "--video is not available in the Windows build; write --frames and --audio and encode them with ffmpeg";
    return false;
}

bool startVideoCapture(VideoCapture&, const VideoSettings&, std::string& error) {
    videoEncoderAvailable(error);
    return false;
}

void captureFrame(VideoCapture&, const std::vector<uint8_t>&, uint64_t, int) {}

void captureSound(VideoCapture&, const uint8_t*, uint32_t, uint64_t) {}

std::string videoFailure(const VideoCapture&) { return std::string(); }

bool finishVideoCapture(VideoCapture&, uint64_t, std::string& error) {
    videoEncoderAvailable(error);
    return false;
}

void abandonVideoCapture(VideoCapture&) {}
