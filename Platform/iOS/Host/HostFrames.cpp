#include "Platform/iOS/Host/HostFrames.h"
#include <png.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace HostFramesDetail
{
struct State
{
    std::mutex mutex;
    IOSHost::FrameOutputOptions options;
    int64_t presents = 0;
    std::vector<std::string> written;
};

State& Current()
{
    static State s_State;
    return s_State;
}

bool Wanted(const IOSHost::FrameOutputOptions& options, int64_t frame)
{
    if (options.directory.empty())
        return false;
    if (options.every > 0 && frame % options.every == 0)
        return true;
    return std::find(options.at.begin(), options.at.end(), frame) != options.at.end();
}

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
}

namespace IOSHost
{
bool WritePng(const std::string& path, const PresentedFrame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.rgba.size() != size_t(frame.width) * size_t(frame.height) * 4)
        return false;
    std::unique_ptr<FILE, HostFramesDetail::FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file.get());
        png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // GL rows run bottom-up; image files top-down.
        for (int32_t y = frame.height - 1; y >= 0; --y)
            png_write_row(png, frame.rgba.data() + size_t(y) * frame.width * 4);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

bool ReadPng(const std::string& path, PresentedFrame& frame)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    frame.width = static_cast<int32_t>(image.width);
    frame.height = static_cast<int32_t>(image.height);
    frame.rgba.resize(PNG_IMAGE_SIZE(image));
    // A negative stride stores the last file row first: GL's bottom-up order.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    const bool ok = png_image_finish_read(&image, nullptr, frame.rgba.data(), stride, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

void ConfigureFrameOutput(const FrameOutputOptions& options)
{
    HostFramesDetail::State& state = HostFramesDetail::Current();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.options = options;
    state.presents = 0;
    state.written.clear();
    if (!options.directory.empty())
    {
        std::error_code ignored;
        std::filesystem::create_directories(options.directory, ignored);
    }
}

void NotifyFramePresented(const PresentedFrame& frame, bool mainDisplay)
{
    if (!mainDisplay)
        return;
    HostFramesDetail::State& state = HostFramesDetail::Current();
    std::lock_guard<std::mutex> lock(state.mutex);
    const int64_t number = ++state.presents;
    if (!HostFramesDetail::Wanted(state.options, number))
        return;
    char name[40];
    std::snprintf(name, sizeof(name), "frame-%06lld.png", static_cast<long long>(number));
    const std::string path = (std::filesystem::path(state.options.directory) / name).string();
    if (WritePng(path, frame))
        state.written.push_back(path);
    else
        std::fprintf(stderr, "kelvo-player: cannot write %s\n", path.c_str());
}

int64_t PresentedMainFrames()
{
    HostFramesDetail::State& state = HostFramesDetail::Current();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.presents;
}

const std::vector<std::string>& WrittenFrameFiles()
{
    return HostFramesDetail::Current().written;
}
}
