#pragma once
// Everything script code uses from the class library (namespace System and below). Headers
// of single areas can be included on their own to keep compile times down.

#include "Platform/ClassLibrary/Comparers.h"
#include "Platform/ClassLibrary/Convert.h"
#include "Platform/ClassLibrary/DateTime.h"
#include "Platform/ClassLibrary/Delegates.h"
#include "Platform/ClassLibrary/Dictionary.h"
#include "Platform/ClassLibrary/Encoding.h"
#include "Platform/ClassLibrary/Enum.h"
#include "Platform/ClassLibrary/Globalization.h"
#include "Platform/ClassLibrary/Guid.h"
#include "Platform/ClassLibrary/List.h"
#include "Platform/ClassLibrary/Math.h"
#include "Platform/ClassLibrary/NonGeneric.h"
#include "Platform/ClassLibrary/Numbers.h"
#include "Platform/ClassLibrary/QueueStack.h"
#include "Platform/ClassLibrary/Random.h"
#include "Platform/ClassLibrary/Sort.h"
#include "Platform/ClassLibrary/StringBuilder.h"
#include "Platform/ClassLibrary/Threading.h"
#include "Platform/ClassLibrary/Diagnostics.h"
#include "Platform/ClassLibrary/IO.h"
