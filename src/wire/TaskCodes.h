#pragma once

// The codes of a task's state (iSTA) and importance (iVI), the same at both ends.

enum class TaskState { Waiting, InProgress, AwaitingConfirmation, Completed, Cancelled, Paused };
inline constexpr int TaskStateCount = 6;

enum class TaskImportance { Ordinary, Important, VeryImportant, Critical };
inline constexpr int TaskImportanceCount = 4;

constexpr int Code(TaskState state)
{
    return static_cast<int>(state);
}
constexpr int Code(TaskImportance importance)
{
    return static_cast<int>(importance);
}
