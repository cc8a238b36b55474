// Each pixel with a positive weight becomes its weighted mean; the others keep their value.
__kernel void process(const int width, const int height, __global const float* numerator_dnominator,
                      __global float* output) {
    const int i = get_global_id(0), j = get_global_id(1);
    if (i >= width || j >= height) return;
    const int p = j * width + i;
    const float weight = numerator_dnominator[2 * p + 1];
    if (weight > 0.0f) output[p] = numerator_dnominator[2 * p] / weight;
}
