#pragma once
// The content tool's run, apart from its process start-up, so that tests run it too.
//
//   kelvo-content DIR [RECIPE...]
//
// Each recipe (all of them when none is named) becomes the application folder
// DIR/<recipe>, its serialized files in DIR/<recipe>/Data. Needs the type registry started.

#include <cstdio>
#include <string>
#include <vector>
#include "tools/content/ContentRecipes.h"

enum ContentToolResult : int
{
    kContentToolWritten = 0,
    // A recipe was refused: one line "kelvo-content: <recipe>: <refusal>" on err; files
    // already there stay as they were and later recipes are not run.
    kContentToolRefused = 1,
    kContentToolUsage = 2,
};

// arguments without the program name. Runs the recipes with the process-wide persistent
// manager (created here and destroyed afterwards); one line per written recipe on out.
[[nodiscard]] ContentToolResult RunContentTool(const std::vector<std::string>& arguments, const std::vector<ContentRecipe>& recipes, FILE* out, FILE* err);
