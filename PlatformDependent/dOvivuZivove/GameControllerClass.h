#pragma once
// The game-controller class, looked up at run time: the framework bundle
// "/System/Library/Frameworks/GameController.framework" is loaded and "GCController" found by
// name. Null when the device has no such framework. Main thread.

class GCControllerClass;

GCControllerClass* LookUpGameControllerClass();
