// qhull's reentrant library behind a plain function. Between setjmp and any qhull call that may longjmp back there
// are only plain locals and malloc'd arrays reached through the caller's record, so unwinding skips no destructor.
#include "physics/convex/QhullHull.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include "libqhull_r/qhull_ra.h"
}

namespace {

// Capacity starts at 64 and doubles until needed fits, so 65 entries give 128. When realloc fails,
// the old block and its capacity stay as they were and remain the caller's to free.
bool Grow(int** array, int* capacity, int needed)
{
    if (needed <= *capacity)
        return true;
    int size = *capacity > 0 ? *capacity : 64;
    while (size < needed)
        size *= 2;
    int* grown = static_cast<int*>(std::realloc(*array, sizeof(int) * size_t(size)));
    if (!grown)
        return false;
    *array = grown;
    *capacity = size;
    return true;
}

} // namespace

// Clearing the pointers and counts makes a second call harmless, since free accepts null.
void FreeQhullFacets(TQhullFacets* facets)
{
    std::free(facets->counts);
    std::free(facets->indices);
    facets->counts = nullptr;
    facets->indices = nullptr;
    facets->facetCount = 0;
    facets->indexCount = 0;
}

int BuildQhullFacets(double* points, int count, const char* options, TQhullFacets* out)
{
    // The record is cleared before anything can fail, because the error path frees whatever
    // pointers it holds.
    out->facetCount = 0;
    out->counts = nullptr;
    out->indexCount = 0;
    out->indices = nullptr;
    qhT context;
    qhT* qh = &context;
    // qh_initflags takes a writable command line.
    char command[64];
    std::snprintf(command, sizeof command, "%s", options);
    int countCapacity = 0;
    int indexCapacity = 0;
    qh_zero(qh, stderr);
    qh_meminit(qh, stderr);
    qh_initqhull_start(qh, stdin, stdout, stderr);
    // Returns 0 on the direct call. An error inside the block lands here again with a nonzero
    // code, skips the block and goes on to the cleanup.
    int exitcode = setjmp(qh->errexit);
    if (!exitcode) {
        qh->NOerrexit = False;
        qh_initflags(qh, command);
        qh_init_B(qh, points, count, 3, False);
        qh_qhull(qh);
        qh_check_output(qh);
        facetT* facet;
        // The list ends in a sentinel facet whose next is null, so the loop stops before it.
        for (facet = qh->facet_list; facet && facet->next; facet = facet->next) {
            setT* vertices = qh_facet3vertex(qh, facet);
            const int n = qh_setsize(qh, vertices);
            if (!Grow(&out->counts, &countCapacity, out->facetCount + 1) ||
                !Grow(&out->indices, &indexCapacity, out->indexCount + n)) {
                // qh_errexit does not return, so the temporary set has to be released first.
                qh_settempfree(qh, &vertices);
                qh_errexit(qh, qh_ERRmem, nullptr, nullptr);
            }
            vertexT* vertex;
            vertexT** vertexp;
            FOREACHvertex_(vertices) out->indices[out->indexCount++] = qh_pointid(qh, vertex->point);
            out->counts[out->facetCount++] = n;
            qh_settempfree(qh, &vertices);
        }
    }
    // From here the jump target must not be used again: an error during cleanup would otherwise
    // re-enter it.
    qh->NOerrexit = True;
    int curlong = 0;
    int totlong = 0;
    // With !qh_ALL only the long blocks go; qh_memfreeshort then releases the short ones.
    qh_freeqhull(qh, !qh_ALL);
    qh_memfreeshort(qh, &curlong, &totlong);
    if (exitcode)
        FreeQhullFacets(out);
    return exitcode;
}
