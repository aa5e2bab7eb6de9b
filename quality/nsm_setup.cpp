#include "quality/nsm_setup.h"

#include "quality/nsm.h"
#include "run/model.h"

void alloc_nsm_overland(model& /*m*/) {}
void init_nsm_overland(model& /*m*/) {}
void setup_nsm_channels(model& /*m*/) {}
void link_nsm_constituent_rows(model& /*m*/, int /*first_position*/) {}
void release_nsm(model& /*m*/) {}

double nsm_ammonia_ka(double /*water_temp*/) { return 0.0; }
double nsm_unionized_ammonia(double, double, double, double, double) { return 0.0; }
void alloc_nsm_overland(nsm_overland&, int, const std::vector<double>*, double, double,
                        const std::array<nsm_init_entry, nsm_ov_init_count>&) {}
void init_nsm_overland(nsm_overland&, int, array_2d<double>*, double, nsm_set*, double) {}
void alloc_nsm_streams(nsm_stream&, int, int, const block_2d<double>*, double, const std::vector<double>*,
                       const std::array<nsm_init_entry, nsm_species_count>&, int) {}
void init_nsm_streams(nsm_stream&, int, int, double, const std::vector<int>&, int, block_2d<double>*, nsm_set*) {}
void alloc_nsm_lakes(nsm_lake&, int, const std::vector<double>*, double,
                     const std::array<nsm_init_entry, nsm_species_count>&) {}
void init_nsm_lakes(nsm_lake&, block_2d<double>*, int, nsm_set*, double, int, const std::vector<int>&) {}
void alloc_nsm_soils(int, int, nsm_set&, model&) {}
void nsm_overland_unionized_ammonia(nsm_overland&) {}
void nsm_stream_unionized_ammonia(nsm_stream&) {}
void nsm_lake_unionized_ammonia(nsm_lake&) {}
const std::vector<double>& nsm_overland_total_n(nsm_overland& ov) { return ov.tn; }
const block_2d<double>& nsm_stream_total_n(nsm_stream& st) { return st.tn; }
const std::vector<double>& nsm_lake_total_n(nsm_lake& lk) { return lk.tn; }
const block_2d<double>& nsm_stream_total_kn(nsm_stream& st) { return st.tkn; }
const std::vector<double>& nsm_lake_total_kn(nsm_lake& lk) { return lk.tkn; }
const std::vector<double>& nsm_overland_total_p(nsm_overland& ov) { return ov.tp; }
const block_2d<double>& nsm_stream_total_p(nsm_stream& st) { return st.tp; }
const std::vector<double>& nsm_lake_total_p(nsm_lake& lk) { return lk.tp; }
void nsm_overland_uptake(nsm_overland&, double, const std::vector<double>&) {}
