#pragma once
// How Game Center results reach script code, and what they are made of.
//
// Records are value types of the script module: the structs below have the layout the script
// side declares (strings are script strings made from UTF-8, none where the source is nil).
// Images are engine textures made through GameCenterTextures and handed over as their script
// objects.
//
// Two ways of delivery, both to methods found by name:
// - at once (GameCenterCallNow / GameCenterCallOn): on the calling thread, which is attached to
//   the script runtime first when it is not the main thread;
// - queued (GameCenterQueue): appended to the pending queue under its recursive mutex; the
//   dispatcher delivers the oldest entry per frame on the main thread.
// A callback object travels as a GameCenterCallback: a strong handle, freed by its last owner
// after the delivery.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Scripting/ScriptingTypes.h"

class ScriptingArguments;
class UIImage;

// ---- records with the script side's layout
struct GcUserProfileData
{
    ScriptingStringPtr userName;
    ScriptingStringPtr userID;
    int32_t isFriend = 0;
    ScriptingObjectPtr image;
};

struct GcAchievementDescriptionData
{
    ScriptingStringPtr identifier;
    ScriptingStringPtr title;
    ScriptingObjectPtr m_Image; // always none when sent: the image follows by itself
    ScriptingStringPtr achievedDescription;
    ScriptingStringPtr unachievedDescription;
    int32_t hidden = 0;
    int32_t maximumPoints = 0;
};

struct GcAchievementData
{
    ScriptingStringPtr identifier;
    double percentComplete = 0.0;
    int32_t completed = 0;
    int32_t hidden = 0;
    int32_t lastReportedDate = 0; // whole seconds since 1970
};

struct GcScoreData
{
    ScriptingStringPtr leaderboardIdentifier;
    int32_t valueLow = 0;
    int32_t valueHigh = 0;
    int32_t date = 0; // whole seconds since 1970
    ScriptingStringPtr formattedValue;
    ScriptingStringPtr playerID;
    int32_t rank = 0;
};

// A script array of `count` records of the class; null (logged) when there is no class or its
// records are not `recordSize` bytes, so native records never overrun a differently laid-out one.
ScriptingArrayPtr GameCenterRecordArray(ScriptingClassPtr recordClass, int32_t recordSize, int32_t count);
// The record at index of such an array (index below its length).
void* GameCenterRecordAddress(const ScriptingArrayPtr& records, int32_t index, int32_t recordSize);
template<class Record>
Record& GameCenterRecordAt(const ScriptingArrayPtr& records, int32_t index);

// ---- images
// The engine's textures as Game Center hands them over. Called on GameKit completion threads.
class GameCenterTextures
{
public:
    static constexpr int32_t kFormat = 5; // ARGB32

    virtual ~GameCenterTextures() = default;
    // A new texture of the size and format as its script object; with `png`, the PNG is
    // decoded into it (a texture whose storage cannot be set up comes back without image
    // data). Null when no texture can be made.
    virtual ScriptingObjectPtr CreateTexture(int32_t width, int32_t height, int32_t format, const std::vector<uint8_t>* png) = 0;
};
// Installs the texture maker (null: none, so images are none); the previous one is returned.
GameCenterTextures* SetGameCenterTextures(GameCenterTextures* textures);
// A blank 76 x 76 texture.
ScriptingObjectPtr GameCenterPlaceholderImage();
// The image's texture (whole points), or a placeholder without an image.
ScriptingObjectPtr GameCenterPhotoResult(const UIImage* image);

// ---- callback objects
class GameCenterCallback
{
public:
    explicit GameCenterCallback(const ScriptingObjectPtr& object);
    ~GameCenterCallback();
    GameCenterCallback(const GameCenterCallback&) = delete;
    GameCenterCallback& operator=(const GameCenterCallback&) = delete;
    ScriptingObjectPtr Target() const;

private:
    ScriptingGCHandleValue m_Handle = 0;
};
typedef std::shared_ptr<GameCenterCallback> GameCenterCallbackRef;
GameCenterCallbackRef HoldGameCenterCallback(const ScriptingObjectPtr& object);

// ---- delivery
// Attaches the calling thread to the script runtime when it is not the main thread and not yet
// attached. Completions call it before they make script objects.
void GameCenterAttachThread();
// The class whose static methods receive the callbacks (`GameCenterPlatform`), or null.
ScriptingClassPtr GameCenterCallbackClass();
// A static method of the callback class, at once. Nothing happens without the class.
void GameCenterCallNow(const char* method, ScriptingArguments& arguments);
// A method of a script object, at once; a missing method is reported ("Failed to call function
// because it was null") and nothing else happens.
void GameCenterCallOn(const ScriptingObjectPtr& target, const char* method, ScriptingArguments& arguments);

// A queued argument: a number, a text (none when absent), or the entry's callback object.
struct GameCenterQueuedArgument
{
    enum Kind
    {
        kInt,
        kText,
        kNoText,
        kCallbackObject,
    };
    Kind kind = kInt;
    int32_t number = 0;
    std::string text;
};
GameCenterQueuedArgument QueuedInt(int32_t value);
GameCenterQueuedArgument QueuedText(const char* utf8); // null: none
GameCenterQueuedArgument QueuedCallbackObject();
// Appends an entry naming a static method of the callback class; it takes the callback over.
void GameCenterQueue(const char* method, GameCenterCallbackRef callback, std::vector<GameCenterQueuedArgument> arguments);
size_t GameCenterPendingCount();
// Drops every entry (and its callback).
void GameCenterClearPending();

// ---- shared helpers
// Whole seconds, fraction cut, clamped to the script side's signed 32 bits (NaN: 0).
int32_t GameCenterSeconds(double secondsSince1970);

template<class Record>
Record& GameCenterRecordAt(const ScriptingArrayPtr& records, int32_t index)
{
    return *static_cast<Record*>(GameCenterRecordAddress(records, index, static_cast<int32_t>(sizeof(Record))));
}
