// The numbered states of guests and staff members: what they are about, where they are in it, how a guest's body
// moves and which motion of the person's animation table plays. Saved games store every one of these numbers as
// an int32, so the values are fixed; the records keep int32 fields and these enums name what they hold. The
// facilities include this to move guests on through their visits, so it includes nothing of either side.
#pragma once

#include <cstdint>

// What a guest is about (the names are the ones the state dump prints).
enum ESkierState : int32_t {
    TOP_LEVEL_SKIER_SPAWNING = 0,
    TOP_LEVEL_SKIER_DECIDING_WHAT_TO_DO = 1,
    TOP_LEVEL_SKIER_BUYING_LIFT_TICKET = 2,
    TOP_LEVEL_SKIER_RENTING_SKIES = 3,
    TOP_LEVEL_SKIER_GETTING_FOOD = 4,
    TOP_LEVEL_SKIER_USING_BATHROOM = 5,
    TOP_LEVEL_SKIER_GETTING_ENTERTAINMENT = 6,
    TOP_LEVEL_SKIER_GETTING_CASH = 7,
    TOP_LEVEL_SKIER_IN_CLASS = 8,
    TOP_LEVEL_SKIER_GOING_TO_LIFT = 9,
    TOP_LEVEL_SKIER_WOUNDED = 10,
    TOP_LEVEL_SKIER_GETTING_FIRST_AID = 11,
    TOP_LEVEL_SKIER_SKIING = 12,
    TOP_LEVEL_SKIER_GETTING_WARMTH = 13,
    TOP_LEVEL_SKIER_GETTING_REST = 14,
    TOP_LEVEL_SKIER_LEAVING_PARK = 15,
    TOP_LEVEL_SKIER_IN_THE_HANDS_OF_GOD = 16,
    TOP_LEVEL_SKI_PATROL_RESCUE_SKIER = 17,
    TOP_LEVEL_MAINTENANCE_FIX_STRUCTURE = 18,
    TOP_LEVEL_SKIER_GOING_TO_RUN = 19,
    TOP_LEVEL_SASQUATCH_LOGIC = 20,
    TOP_LEVEL_AQUIRE_OBJECT_DELETE = 21,
    TOP_LEVEL_LODGING_DELETE = 22,
    TOP_LEVEL_SKIER_GOING_TO_JUMP = 23,
    TOP_LEVEL_GOD_LET_YOU_GO = 24,
    TOP_LEVEL_SASQUATCH_ABDUCTION = 25,
    TOP_LEVEL_SKIER_BEGINNING_USER_CONTROL = 26,
    TOP_LEVEL_SKIER_UNDER_USER_CONTROL = 27,
    // The instructor companion's teaching cycle; the dump has no names for these.
    TOP_LEVEL_INSTRUCTOR_WALKING_TO_LIFT = 28,
    TOP_LEVEL_INSTRUCTOR_FINDING_LIFT = 29,
    TOP_LEVEL_INSTRUCTOR_HEADING_FOR_LIFT = 30,
    TOP_LEVEL_INSTRUCTOR_TEACHING = 31,
    TOP_LEVEL_INSTRUCTOR_BACK_TO_SCHOOL = 32,
    TOP_LEVEL_INSTRUCTOR_WALKING_TO_SCHOOL = 33,
    TOP_LEVEL_INSTRUCTOR_WAITING_FOR_STUDENTS = 34,
    TOP_LEVEL_STUDENT = 35,
    TOP_LEVEL_STATES = 36
};

// The building visit (states 3 to 8, 11, 13 and 14).
enum EBuildingVisitSubState : int32_t {
    BUILDING_VISIT_FIND_BUILDING = 0,
    BUILDING_VISIT_WALKING = 3,
    BUILDING_VISIT_JOIN_QUEUE = 5,
    BUILDING_VISIT_BEHIND_QUEUE = 6,
    // The building's tick admits the guest at the front by moving it on to pay.
    BUILDING_VISIT_AT_FRONT = 7,
    BUILDING_VISIT_PAY_AND_ENTER = 8,
    BUILDING_VISIT_INSIDE = 9,
    BUILDING_VISIT_COME_OUT = 10,
    BUILDING_VISIT_ON_QUEUE = 11,
    BUILDING_VISIT_WAITING_FOR_TOUR = 12,
    BUILDING_VISIT_ON_TOUR = 13
};

// The lift visit (state 9).
enum ELiftVisitSubState : int32_t {
    LIFT_VISIT_CHOOSE = 0,
    LIFT_VISIT_CHOOSE_AGAIN = 1,
    LIFT_VISIT_WALKING = 3,
    LIFT_VISIT_JOIN_QUEUE = 6,
    LIFT_VISIT_BEHIND_QUEUE = 7,
    LIFT_VISIT_AT_FRONT = 8,
    // The lift's loading puts the guest on a chair, its unloading at the top gets it off.
    LIFT_VISIT_RIDING = 10,
    LIFT_VISIT_GETTING_OFF = 11,
    LIFT_VISIT_LEAVING_TOP = 12,
    LIFT_VISIT_DONE = 13,
    LIFT_VISIT_ON_QUEUE = 14
};

// The jump visit (state 23), for jumps, half-pipes and race courses alike.
enum EJumpVisitSubState : int32_t {
    JUMP_VISIT_WALKING = 0,
    JUMP_VISIT_JOIN_QUEUE = 1,
    JUMP_VISIT_BEHIND_QUEUE = 2,
    JUMP_VISIT_ON_QUEUE = 3,
    // The jump's tick starts the run of the guest at the front.
    JUMP_VISIT_AT_FRONT = 4,
    JUMP_VISIT_START = 5,
    JUMP_VISIT_APPROACH = 6,
    JUMP_VISIT_COURSE = 7,
    JUMP_VISIT_LANDING = 8,
    JUMP_VISIT_TO_EXIT = 11,
    JUMP_VISIT_DONE = 12
};

// The ski patrol companion's rescue (state 17).
enum ERescueSubState : int32_t {
    RESCUE_PLAN = 0,
    RESCUE_REACH_PATIENT = 1,
    RESCUE_EXAMINE = 2,
    RESCUE_LOAD_SLED = 3,
    RESCUE_HEAD_FOR_BASE = 4,
    RESCUE_ARRIVE_AT_BASE = 5,
    RESCUE_ENTER_BASE = 6,
    RESCUE_TREAT = 7,
    RESCUE_RELEASE = 8,
    RESCUE_RETURN_TO_BASE = 9,
    RESCUE_WALK_TO_BASE = 10,
    RESCUE_REST = 11
};

// A student of a class (state 35); the instructor moves the class on through the substates it sets.
enum EStudentSubState : int32_t {
    STUDENT_LEAVING_LIFT = 12,
    STUDENT_DONE = 13,
    STUDENT_ENROL = 36,
    STUDENT_WALK_TO_INSTRUCTOR = 37,
    STUDENT_JOIN_QUEUE = 38,
    STUDENT_BEHIND_QUEUE = 39,
    STUDENT_ON_QUEUE = 40,
    STUDENT_AT_FRONT = 41,
    STUDENT_IN_CLASS = 42
};

// Walking out through the entrance (state 15).
enum ELeavingSubState : int32_t { LEAVING_HEAD_FOR_ENTRANCE = 0, LEAVING_WALK_TO_ENTRANCE = 1, LEAVING_GONE = 2 };

// How the guest's body moves (the names are the ones the state dump prints, its typos included).
enum ESelfPropel : int32_t {
    SELF_PROPEL_STARTING = 0,
    SELF_PROPEL_DBL_POLE = 1,
    SELF_PROPEL_SHUFFLE = 2,
    SELF_PROPEL_CRASH = 3,
    SELF_PROPEL_GLIDE = 4,
    SELF_PROPEL_WALK = 5,
    SELF_PROPEL_CRASHING = 6,
    SELF_PROPEL_MOGALS = 7,
    SELF_PROPEL_DEAD = 8,
    SELF_PROPEL_GLIDE_SETUP = 9,
    SELF_PROPEL_JUMP_START = 10,
    SELF_PROPEL_JUMP_APROACH_RAMP = 11,
    SELF_PROPEL_JUMP_ON_RAMP = 12,
    SELF_PROPEL_JUMP_JUMPING = 13,
    SELF_PROPEL_JUMP_LANDING = 14,
    SELF_PROPEL_RUNNING = 15,
    SELF_PROPEL_SNOWPLOW = 16,
    SELF_PROPEL_OFF_BALANCE = 17,
    SELF_PROPEL_OFF_FALLING = 18,
    SELF_PROPEL_INJURED = 19,
    SELF_PROPEL_GETTING_UP = 20,
    SELF_PROPEL_ARRIVED = 21,
    SELF_PROPEL_IN_PIPE = 22,
    SLEF_PROPEL_PIPE_TRICK = 23,
    PROPEL_STATES = 24
};

// The slots of a person's animation table, named after the skiers' sequences; the other tables put their own
// sequence of the same motion in each slot.
enum ESkierAnimation : int32_t {
    SKIER_ANIM_NONE = -1,
    SKIER_ANIM_GLIDE_SLOW = 0,
    SKIER_ANIM_GLIDE_MEDIUM = 1,
    SKIER_ANIM_GLIDE_FAST = 2,
    SKIER_ANIM_DOUBLE_POLE = 3,
    SKIER_ANIM_SKI_WALK = 4,
    SKIER_ANIM_SNOW_PLOW = 5,
    SKIER_ANIM_CRASHED = 6,
    SKIER_ANIM_IN_LINE_IDLE = 7,
    SKIER_ANIM_IN_LINE_IDLE2 = 8,
    SKIER_ANIM_IN_LINE_STEP_FORWARD = 9,
    SKIER_ANIM_FLAIL = 10,
    SKIER_ANIM_FLAIL_NO_SKIS = 11,
    SKIER_ANIM_WALK_NO_SKIS = 12,
    SKIER_ANIM_WALK_CARRY_SKIS = 13,
    SKIER_ANIM_FLAIL_14 = 14,
    SKIER_ANIM_FLAIL_15 = 15,
    // "flail" for guests; the ski patrol's own table plays its repair motion here.
    SKIER_ANIM_FIX = 16,
    SKIER_ANIM_ADV_MOGUL = 17,
    SKIER_ANIM_SP_MOGUL_RIGHT = 18,
    SKIER_ANIM_SP_MOGUL_LEFT = 19,
    SKIER_ANIM_SP_MOGUL_BACK = 20,
    SKIER_ANIM_SP_MOGUL_FORWARD = 21,
    SKIER_ANIM_FACE_PLANT = 22,
    SKIER_ANIM_FACE_PLANT_STILL = 23,
    SKIER_ANIM_DEATH = 24,
    SKIER_ANIM_S_TURNS = 25,
    SKIER_ANIM_CRASH2 = 26,
    SKIER_ANIM_CRASH2_STILL = 27,
    SKIER_ANIM_CRASH3 = 28,
    SKIER_ANIM_CRASH3_STILL = 29,
    SKIER_ANIM_DAFFY = 30,
    SKIER_ANIM_SPREAD_EAGLE = 31,
    SKIER_ANIM_BACK_SCRATCHER = 32,
    SKIER_ANIM_THREE_SIXTY = 33,
    SKIER_ANIM_FLAIL_34 = 34,
    SKIER_ANIM_SP_WOBBLE_RIGHT = 35,
    SKIER_ANIM_SP_WOBBLE_LEFT = 36,
    SKIER_ANIM_SP_WOBBLE_BACK = 37,
    SKIER_ANIM_SP_WOBBLE_FORWARD = 38,
    SKIER_ANIM_SP_GLIDE = 39,
    SKIER_ANIM_SP_LEAN_IN_RIGHT = 40,
    SKIER_ANIM_SP_LEAN_RIGHT = 41,
    SKIER_ANIM_SP_LEAN_OUT_RIGHT = 42,
    SKIER_ANIM_SP_LEAN_IN_LEFT = 43,
    SKIER_ANIM_SP_LEAN_LEFT = 44,
    SKIER_ANIM_SP_LEAN_OUT_LEFT = 45,
    SKIER_ANIM_ADV_LEAN_IN_LEFT = 46,
    SKIER_ANIM_ADV_LEAN_LEFT = 47,
    SKIER_ANIM_ADV_LEAN_OUT_LEFT = 48,
    SKIER_ANIM_ADV_LEAN_IN_RIGHT = 49,
    SKIER_ANIM_ADV_LEAN_RIGHT = 50,
    SKIER_ANIM_ADV_LEAN_OUT_RIGHT = 51,
    SKIER_ANIM_LAND = 52,
    SKIER_ANIM_YARD_SALE = 53,
    SKIER_ANIM_YARD_SALE_STILL = 54,
    SKIER_ANIM_IDLE_CARRY_SKIS = 55,
    SKIER_ANIM_IDLE_NO_SKIS = 56,
    SKIER_ANIM_RIDE = 57,
    SKIER_ANIM_YELL = 58,
    SKIER_ANIM_GLIDE_FAST_59 = 59,
    SKIER_ANIM_S_TURN_HOLD = 60
};

// The lift kinds as guests see them (their needs change differently on a rope tow and in a gondola).
enum EGuestLiftKind : int32_t {
    GUEST_LIFT_NONE = -1,
    GUEST_LIFT_ROPE_TOW = 1,
    GUEST_LIFT_CHAIR = 2,
    // This and above: a closed cabin.
    GUEST_LIFT_GONDOLA = 5
};

// What a staff member or roaming animal is about (no state 2 is ever entered).
enum EStaffState : int32_t {
    STAFF_STATE_NEW = 0,
    STAFF_STATE_READY = 1,
    STAFF_STATE_LEAVING = 3,
    STAFF_STATE_HELD = 4,
    STAFF_STATE_WORKING = 5,
    STAFF_STATE_FORGET_TARGET = 6,
    STAFF_STATE_DROPPED = 7
};

// The sasquatch's work (staff state 5).
enum ESasquatchSubState : int32_t {
    SASQUATCH_START = 0,
    SASQUATCH_WAITING = 1,
    SASQUATCH_SIGHTED = 2,
    SASQUATCH_CHOOSE_COVER = 3,
    SASQUATCH_WALK_TO_COVER = 4,
    SASQUATCH_HIDDEN = 5,
    SASQUATCH_GONE = 6,
    SASQUATCH_FETCH = 7,
    SASQUATCH_APPROACH = 8,
    SASQUATCH_ABDUCT = 9
};
