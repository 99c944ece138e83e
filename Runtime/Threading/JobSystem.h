#pragma once
// Start-up and clean-up of the job system: the job queue, the background queue and the
// main thread's batch dispatcher. They are created by a start-up registration and torn
// down by its clean-up.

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
