! A Fortran host: calls every routine through the kt38if module with
! integer(8) and real(8) arrays, the state away from position 1, and once with
! the result over the temperature.  Stops with status 1 on a wrong value.
program fortran_host
  use kt38if
  implicit none
  ! props: each routine's results at a place of its own, with room to spare
  ! for a routine added after them (the call of each is written here by name).
  real(8) :: state(10), props(32)
  integer(8) :: nspec, ivptr(3), ixptr, ipptr, iflag, ignored
  integer :: failures

  failures = 0
  nspec = 2
  ignored = 0
  ! Temperature at 5, an element no routine reads at 6, fractions at 7 and 8.
  state = -1d0
  state(5) = 300d0
  state(6) = huge(1d0)
  state(7) = 0.79d0
  state(8) = 0.21d0
  ivptr = [5_8, 6_8, 7_8]
  props = -1d0

  ipptr = 3
  call kt38if_pumolwts(ignored, ignored, props, nspec, ignored, ipptr, ignored)
  call expect('PUMOLWTS species 1', props(3), 28d0, 0d0)
  call expect('PUMOLWTS species 2', props(4), 32d0, 0d0)
  call expect('PUMOLWTS leaves the next element', props(5), -1d0, 0d0)

  ! Expected values computed in Python with IEEE doubles in the documented
  ! order (viscosity: 10**e to 50 digits); viscosity to 4 units in the last place.
  ixptr = 7
  ipptr = 2
  iflag = 0
  call kt38if_puavmolw(state, nspec, props, ignored, ixptr, ipptr, iflag)
  call expect('PUAVMOLW', props(2), 28.84d0, 0d0)
  if (iflag /= 1) then
    print *, 'PUAVMOLW: IFLAG = ', iflag
    failures = failures + 1
  end if

  ipptr = 6
  call kt38if_pugenthm(state, nspec, props, ignored, ivptr, ipptr, ignored)
  call expect('PUGENTHM', props(6), 0.7846070016810007d0, 0d0)
  ipptr = 7
  call kt38if_pughcapmcv(state, nspec, props, ignored, ivptr, ipptr, ignored)
  call expect('PUGHCAPMCV', props(7), 0.029221862260000002d0, 0d0)
  ipptr = 8
  call kt38if_pugvisc(state, nspec, props, ignored, ivptr, ipptr, ignored)
  call expect('PUGVISC', props(8), 2.6232594634871354d-05, 4 * spacing(props(8)))

  ! One array as state and result, the result over the temperature.
  ipptr = 5
  call kt38if_pugvisc(state, nspec, state, ignored, ivptr, ipptr, ignored)
  call expect('PUGVISC over the temperature', state(5), props(8), 0d0)

  if (failures > 0) stop 1
  print '(a)', 'fortran_host: every routine agrees'

contains

  subroutine expect(what, got, wanted, tolerance)
    character(*), intent(in) :: what
    real(8), intent(in) :: got, wanted, tolerance
    if (abs(got - wanted) > tolerance) then
      print '(a, a, es25.17, a, es25.17)', what, ': got ', got, ', expected ', wanted
      failures = failures + 1
    end if
  end subroutine expect

end program fortran_host
