// The one door to the qhull library: a C-style function that builds a 3-d hull and hands back its facets as runs
// of input point indices. Nothing with a destructor lives in it, since qhull leaves through longjmp on errors.
#pragma once

// Facets of one hull: facet k has counts[k] vertices, listed in order in indices. Owned by the caller once filled;
// free with FreeQhullFacets.
struct TQhullFacets
{
    int facetCount;
    int* counts;
    int indexCount;
    int* indices;
};

// Runs qhull with options on count points of three doubles (the array stays the caller's). Returns qhull's exit
// code, 0 on success; the facets found before a failure are freed. qhull writes its own report to stderr.
int BuildQhullFacets(double* points, int count, const char* options, TQhullFacets* out);
void FreeQhullFacets(TQhullFacets* facets);
