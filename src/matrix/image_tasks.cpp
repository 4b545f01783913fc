// Images on the thread pool above a size (see image_tasks.h).
#include "matrix/image_tasks.h"

#include <cstddef>
#include <functional>

#include "core/thread_pool.h"

namespace tavrin {

double threaded_image_steps = 1048576.0;

namespace {

// Pools only from two images whose total word steps reach the threshold: 4 images of 300000 steps
// give 1.2e6 ≥ 1048576 and go to the pool, while 3 give 9e5 and stay a loop.
bool pooled(std::size_t n, double steps) {
  return n >= 2 && static_cast<double>(n) * steps >= threaded_image_steps;
}

}  // namespace

void run_images(std::size_t n, double steps, const std::function<void(std::size_t)>& image) {
  if (pooled(n, steps)) {
    run_tasks(n, image);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) image(i);
}

void run_images_consumed(std::size_t n, double steps, const std::function<void(std::size_t)>& image,
                         const std::function<void(std::size_t)>& consume) {
  if (pooled(n, steps)) {
    run_tasks_consumed(n, image, consume);
    return;
  }
  // On the caller each image is consumed right after it ends, so consumption keeps index order as
  // on the pool.
  for (std::size_t i = 0; i < n; ++i) {
    image(i);
    consume(i);
  }
}

bool images_in_parallel(std::size_t n, double steps) {
  // Also false inside a pool task or with one thread, even where pooled holds and run_images would
  // call run_tasks.
  return pooled(n, steps) && !in_pool_task() && thread_count() > 1;
}

}  // namespace tavrin
