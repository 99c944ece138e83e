# The layers of the source tree and the test that keeps includes going downwards.
#
# One line per layer, lowest first:  "<layer>: <path>... [| <layer directly beneath>...]"
# A file belongs to the layer of the longest path that holds it: a folder, or a file name
# without its extension to place single files (Runtime/Threading/Mutex is Mutex.h and
# Mutex.cpp). A file may include files of its own layer and of every layer beneath it.
# The layer directly beneath is the line before, unless "|" names the layers directly
# beneath ("| -": none); beneath that, the same rule again. So the script branch
# (script-code) sits on the class library and the managed runtime only, and the engine,
# which starts at "platform", sees the managed runtime but never the class library or the
# script branch. Files in Tests/ and Testing/ folders are not checked: test executables
# link everything. Every other source file of the tree must belong to a layer.
set(KELVO_LAYERS
  "script-runtime: Platform/ScriptRuntime | -"
  "class-library: Platform/ClassLibrary"
  "script-code: scriptapi game"
  "platform: Platform/iOS PlatformDependent | script-runtime"
  # The texture kit stand-in stands alone: engine code calls it, it calls nothing back.
  "texture-kit: Platform/TextureKit"
  # The occlusion kit stand-in stands alone as well: the occlusion module calls it.
  "occlusion-kit: Platform/OcclusionKit | texture-kit"
  # Locks and the thread id: the memory manager takes them, so they sit below it.
  "sync: Runtime/Threading/Mutex Runtime/Threading/SpinLock Runtime/Threading/CurrentThread"
  # The memory manager, the log and the basic utilities use one another.
  "memory: Runtime/Memory Runtime/Logging Runtime/Utilities"
  # The device's saved-preferences store, string bridges, settings and application information:
  # the engine's store and string over the user defaults, the device and the bundle.
  "platform-strings: PlatformDependent/dOvivuZivove/PlayerPrefs PlatformDependent/dOvivuZivove/DeviceSettings PlatformDependent/dOvivuZivove/ApplicationInfo"
  # The script API's on-screen keyboard record and the shell services the iOS script members reach.
  "platform-script-shell: PlatformDependent/dOvivuZivove/NativeTouchScreenKeyboard PlatformDependent/dOvivuZivove/ScriptShellServices"
  # The end-of-frame queues need only the lock-free queues: the device caches retire tables there.
  # The platform time base is a leaf: upload time slices below the player loop read it.
  "threading: Runtime/Threading Runtime/Misc/EndOfFrameCallbacks Runtime/Misc/TimeBase"
  "files: Runtime/File Runtime/Utilities/FileUtilities"
  "math: Runtime/Math Runtime/Geometry/AABB"
  # The vertex and skinning kernels: arithmetic over packed arrays for meshes, sprites and skinning.
  "vertex-kernels: PlatformDependent/dOvivuZivove/VertexKernels PlatformDependent/dOvivuZivove/VertexKernelLoops"
  # The graphics device never calls back into engine objects. Shader keywords, property
  # names and sheets, GPU programs and their parameters sit beside it (its base creates
  # programs), with the native plug-in interfaces (the stereo draw asks the plug-in render
  # flags) and the shader-compiler plug-in configuration. CPU images and their decoders sit
  # there too: a device decodes the compressed formats it cannot sample while it uploads. The
  # asynchronous upload manager knows no engine object: the device's upload step runs it.
  "graphics-device: Runtime/GfxDevice Runtime/Interfaces Runtime/Graphics/GraphicsFormat Runtime/Shaders plugininterface Runtime/Graphics/Image Runtime/Graphics/AsyncUpload Runtime/Graphics/UploadFence"
  # Objects, their serialization, managed handles and the time manager use one another.
  "objects: Runtime/BaseClasses serialize Runtime/Scripting Runtime/Input Runtime/Math/MathTransfer"
  # Messages sent upwards walk the transform hierarchy.
  "scene: Runtime/Transform Runtime/BaseClasses/SendMessageQueue"
  # Renderer-side services over transforms, jobs and the callback lists; the stored shader
  # asset, its record transfers and the script mapper.
  "graphics-services: Runtime/Geometry Runtime/Graphics Runtime/Camera Runtime/Shaders/Material Runtime/Shaders/MaterialProperties Runtime/Shaders/MaterialTransfer Runtime/Shaders/MaterialScripting Runtime/Shaders/GpuPrograms Runtime/Shaders/BatchCompatibility Runtime/Shaders/KelvoPropertySheet Runtime/Shaders/ShaderTimeValues Runtime/Shaders/Shader Runtime/Shaders/ScriptMapper Runtime/Shaders/SerializedShaderTransfer Runtime/Shaders/RuntimeShader Runtime/Shaders/ShaderPass Runtime/Shaders/GrabPasses Runtime/Streaming Runtime/Shaders/BuildRuntimeShader Runtime/Shaders/ComputeShader Runtime/Shaders/ComputeShaderTransfer Runtime/Shaders/ComputeShaderScripting Runtime/GfxDevice/DynamicBatching Runtime/GfxDevice/InstancingPacking Runtime/GfxDevice/InstancedDraws"
  # Services hosted for other subsystems: sprite tiling (jobs over 2D paths), the advertising identifier.
  "hosted-services: Runtime/2D Runtime/Network Runtime/CrashReporting"
  # The crash hand-over fills the crash-report record and is the script side's crash path.
  "platform-crash: PlatformDependent/dOvivuZivove/CrashReporter"
  "engine-modules: Runtime/Modules"
  # The occlusion module: installed through the module hooks, forwards to the occlusion kit.
  "occlusion: occlusion"
  "director: Runtime/Director"
  "player-loop: Runtime/Misc Runtime/SceneManager Runtime/GfxDevice/GfxDeviceSetup"
  # The device's screen manager reads the player settings.
  "platform-screen: PlatformDependent/dOvivuZivove/ScreenManagerIPhone"
  # The touch module measures touches against the screen manager and feeds the input manager.
  "platform-input: PlatformDependent/dOvivuZivove/TouchInput PlatformDependent/dOvivuZivove/NewInputBackend"
  # Cloning binds the copies of script components to their scripts; the collection of unused
  # assets follows script references and script components. The shader program text asset is a
  # text asset.
  "script-bridge: Runtime/Mono Runtime/Export Runtime/BaseClasses/CloneObject Runtime/Misc/GarbageCollectSharedAssets Runtime/Shaders/CGProgram"
  # The scene and resource bindings hand the loading queue's operations to scripts.
  "loading: Runtime/PreloadManager Runtime/Export/SceneManager Runtime/Export/Resources"
  # The player's start-up and shutdown install and tear down everything beneath them.
  "player-startup: Runtime/Misc/PlayerStartup Runtime/Misc/PlayerShutdown"
  "features: Modules"
  # The engine's services for the shell: they reach the shell through ShellInterface.h only.
  "platform-services: PlatformDependent/dOvivuZivove/EngineServices"
  "application: Classes tools"
  # Game Center presents its screens on the shell's root controller.
  "platform-social: PlatformDependent/dOvivuZivove/GameCenter"
)

# Registers the check with CTest (cmake/CheckLayers.cmake reads the lists above).
function(kelvo_add_layer_check)
  add_test(NAME layers
           COMMAND ${CMAKE_COMMAND} -DKELVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}
                   -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
endfunction()
