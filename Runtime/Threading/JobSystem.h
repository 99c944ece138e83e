#pragma once
// Start-up and clean-up of the job system: the job queue, the background queue and the
// main thread's batch dispatcher. They are created by a start-up registration and torn
// down by its clean-up.
//
// This layer reads no configuration: start-up hands the switches in (from the boot
// configuration) before the engine starts.

#include "Runtime/Threading/JobQueue.h"

struct JobSystemSettings
{
    // Rounds an idle worker yields while jobs are pending before it sleeps, for the job
    // queue and the background queue alike.
    int idleSpinLimit = JobQueue::kDefaultIdleSpinLimit;
};

// Main thread, before the engine starts (or between a clean-up and the next start): the
// settings the queues are built with from then on, also by the test hooks below.
void SetJobSystemSettings(const JobSystemSettings& settings);
const JobSystemSettings& GetJobSystemSettings();

// Builds what is missing. The first call also arranges for the workers to be stopped
// and joined when the process exits on the main thread before the clean-up ran
// (std::exit on a start-up failure), ahead of the static destructors.
void CreateJobSystem();
// Kicks the main-thread dispatcher, stops the job queue at once and lets the background
// queue finish its work.
void StopJobSystem();
// Stops what is still running, then destroys the dispatcher, the background queue and
// the job queue, in that order.
void DestroyJobSystem();

// Test hook: rebuilds the job queue with exactly workerCount workers (0: every job runs
// inline on the scheduling thread; at most 128). Main thread only, with no job in
// flight. Returns the previous count.
int SetJobQueueWorkerCount(int workerCount);
// The same for the background queue (default 16 workers).
int SetBackgroundJobQueueWorkerCount(int workerCount);
